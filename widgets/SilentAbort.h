#pragma once
// The quiet exception: it ends a handler and reaches no exception handler, no box, no status text.

#include <exception>

namespace widgets {

class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return ""; }
};

} // namespace widgets
