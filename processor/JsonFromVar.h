#pragma once

#include <juce_core/juce_core.h>

#include <nlohmann/json.hpp>

// The runtime's JSON value for a tree from JUCE's JSON reader, built directly. It equals what
// JUCE's JSON writer followed by nlohmann's reader gives, without the text: integers stay integers
// (unsigned when not negative), doubles stay floating point and non-finite ones become null, and a
// string the writer would turn into text nlohmann rejects (a BEL character, which the writer
// escapes as "\a", or an unpaired surrogate) fails with nlohmann's parse error. One difference:
// the writer keeps 16 significant digits, so a number written in the file with 17 or more keeps
// here the value JUCE read, where the text would round it.
nlohmann::json jsonFromVar(const juce::var& value);
