// Test helper: puts a comma-decimal locale (de_DE) in force for one scope.
#pragma once

#include <clocale>
#include <string>

namespace testsupport {

// make test installs locales-all, so de_DE.UTF-8 is there; Active() says whether it took.
class CommaLocale {
public:
    CommaLocale() {
        const char* previous = setlocale(LC_ALL, nullptr);
        m_previous = previous ? previous : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (setlocale(LC_ALL, name)) {
                m_active = true;
                break;
            }
        }
    }
    ~CommaLocale() { setlocale(LC_ALL, m_previous.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    bool Active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

}  // namespace testsupport
