#pragma once

#include <exception>
#include <string>

// The text of the exception that an action throws, when it is of the expected type; otherwise a
// text that names what happened instead, so a comparison with the expected message fails clearly.
template <typename Exception, typename Action>
std::string failure_of(Action action)
{
  try
  {
    action();
  }
  catch (const Exception& e)
  {
    return e.what();
  }
  catch (const std::exception& e)
  {
    return std::string("wrong exception type: ") + e.what();
  }
  return "no exception";
}
