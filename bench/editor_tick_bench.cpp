// What one 10 ms meter tick costs the message thread: the editor's timer callback (four levels
// read, two clip lights fed, four repaints asked) and the repaint it causes: the window's
// background behind the four small components (the artwork, clipped to their areas) and the
// components themselves. Reported as a share of the 10 ms period and against a repaint of the
// whole window at the same size (what a resize or a first show costs). The blit to the screen is
// not included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

namespace
{
struct Pedal
{
  EqAudioProcessor processor;
  std::unique_ptr<EqAudioProcessorEditor> editor;
  juce::Image frame;
  juce::RectangleList<int> meterAreas;

  explicit Pedal(double scale)
  {
    processor.prepareToPlay(48000.0, 256);
    processor.editorScale = scale;
    editor.reset(dynamic_cast<EqAudioProcessorEditor*>(processor.createEditorIfNeeded()));
    editor->setVisible(true);
    frame = juce::Image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
    for (const auto* c : std::initializer_list<const juce::Component*>{&editor->inputMeter, &editor->inputClip,
                                                                       &editor->outputMeter, &editor->outputClip})
      meterAreas.add(c->getBounds());
  }

  void paint(const juce::RectangleList<int>& area)
  {
    juce::Graphics g(frame);
    g.reduceClipRegion(area);
    editor->paintEntireComponent(g, true);
  }
};

double secondsPerIteration(std::chrono::steady_clock::duration total, benchmark::IterationCount n)
{
  return std::chrono::duration<double>(total).count() / static_cast<double>(n);
}

void MeterTick(benchmark::State& state)
{
  const juce::ScopedJuceInitialiser_GUI juce;
  Pedal pedal(static_cast<double>(state.range(0)) / 100.0);
  const juce::RectangleList<int> whole(pedal.editor->getLocalBounds());

  // The sibling reference, in the same run: the whole window painted once.
  constexpr int fullPaints = 20;
  const auto fullStart = std::chrono::steady_clock::now();
  for (int i = 0; i < fullPaints; ++i)
    pedal.paint(whole);
  const auto fullPaint = secondsPerIteration(std::chrono::steady_clock::now() - fullStart, fullPaints);

  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
  {
    pedal.editor->timerCallback();
    pedal.paint(pedal.meterAreas);
  }
  const auto tick = secondsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
  state.counters["tick_us"] = tick * 1e6;
  state.counters["share_of_10ms_%"] = 100.0 * tick / 0.010;
  state.counters["full_paint_us"] = fullPaint * 1e6;
  state.counters["tick_per_full_paint"] = tick / fullPaint;
}
} // namespace

BENCHMARK(MeterTick)->Arg(100)->Arg(75)->Arg(50)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
