// Gives the library a setting for the length of a scope.

#pragma once

#include <cstdlib>
#include <string>

namespace Quill::Testing {

class ScopedVariable
{
public:
    ScopedVariable(const char* name, const std::string& value) : _name(name) { Set(value); }
    ~ScopedVariable() { unsetenv(_name); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

    /// The library reads it at its next start.
    void Set(const std::string& value) const { setenv(_name, value.c_str(), 1); }

private:
    const char* _name;
};

} // namespace Quill::Testing
