#pragma once
// A locale whose decimal separator is a comma, made for the tests that check
// that no reader follows the process locale. Nothing needs to be installed
// but Debian's `locales` data: the locale is compiled with localedef into a
// temporary folder and LOCPATH points there, so no root is needed and the
// tests run on every machine. A test fails, never skips, when it cannot be
// made.

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarn::testing {

inline constexpr const char* kCommaLocaleName = "de_DE.UTF-8";

/// de_DE.UTF-8 compiled once per process into a temporary folder, removed
/// when the process ends.
class CommaLocaleFolder {
public:
    static const CommaLocaleFolder& get() {
        static const CommaLocaleFolder folder;
        return folder;
    }

    /// Empty when the locale is ready; otherwise what went wrong.
    const std::string& failure() const { return failure_; }

    CommaLocaleFolder(const CommaLocaleFolder&) = delete;
    CommaLocaleFolder& operator=(const CommaLocaleFolder&) = delete;

    ~CommaLocaleFolder() {
        std::error_code ignored;
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_, ignored);
        }
    }

private:
    CommaLocaleFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarn-locale-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            failure_ = "cannot make a temporary folder for the locale";
            return;
        }
        folder_ = pattern;
        const std::filesystem::path target = folder_ / kCommaLocaleName;
        // localedef warns about some de_DE entries and may then exit with 1;
        // the compiled numeric category is what counts.
        const std::string command = "localedef -i de_DE -f UTF-8 '" + target.string() +
                                    "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        if (!std::filesystem::exists(target / "LC_NUMERIC")) {
            failure_ = "localedef could not build " + std::string(kCommaLocaleName) +
                       " (status " + std::to_string(status) +
                       "); is Debian's locales package installed (scripts/install-deps)?";
            return;
        }
        // glibc reads LOCPATH at each setlocale call.
        setenv("LOCPATH", folder_.c_str(), 1);
    }

    std::filesystem::path folder_;
    std::string failure_;
};

/// Switches the whole process to the comma locale for its lifetime and
/// restores the locale it found.
class ScopedCommaLocale {
public:
    ScopedCommaLocale() {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        previous_ = previous != nullptr ? previous : "C";
        failure_ = CommaLocaleFolder::get().failure();
        if (!failure_.empty()) {
            return;
        }
        if (std::setlocale(LC_ALL, kCommaLocaleName) == nullptr) {
            failure_ = std::string("setlocale refused ") + kCommaLocaleName;
            return;
        }
        const std::lconv* conventions = std::localeconv();
        if (conventions == nullptr || std::string(conventions->decimal_point) != ",") {
            failure_ = std::string(kCommaLocaleName) + " does not use a comma decimal separator";
        }
    }
    ~ScopedCommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

    /// Empty when the process now runs in the comma locale.
    const std::string& failure() const { return failure_; }

private:
    std::string previous_;
    std::string failure_;
};

}  // namespace tarn::testing
