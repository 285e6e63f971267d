#pragma once

// Windows only: a tree that another program changes at the moment a walk has read one
// directory's listing to its end, between two steps of the walk, made through the walks' table
// of file-information calls. The table in effect (Wine's answers, or a file system's profile)
// still answers every call.

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "folders/sys/file_calls_windows.h"

namespace vireska::testing {

// Puts the change in place for the life of the object. One at a time.
class WindowsListingAnswers {
  public:
    WindowsListingAnswers(const std::filesystem::path& directory, std::function<void()> change)
        : previous_(&detail::file_calls()) {
        State& s = state();
        s.previous = *previous_;
        s.directory = canonical_text(directory);
        s.change = std::move(change);
        s.made = false;
        s.calls = s.previous;
        s.calls.get_information_ex = get_information_ex;
        detail::use_file_calls(&s.calls);
    }
    ~WindowsListingAnswers() {
        detail::use_file_calls(previous_);
        state().change = nullptr;
    }
    WindowsListingAnswers(const WindowsListingAnswers&) = delete;
    WindowsListingAnswers& operator=(const WindowsListingAnswers&) = delete;

    bool changed() const { return state().made; }

  private:
    struct State {
        detail::FileCalls previous{};
        detail::FileCalls calls{};
        std::wstring directory;
        std::function<void()> change;
        bool made = false;
    };

    static State& state() {
        static State s;
        return s;
    }

    // The directory's path as the system's final path gives it, without its \\?\ prefix.
    static std::wstring canonical_text(const std::filesystem::path& path) {
        std::error_code error;
        std::wstring text = std::filesystem::canonical(path, error).native();
        if (text.starts_with(LR"(\\?\)")) text = text.substr(4);
        return text;
    }

    static std::wstring final_text(HANDLE handle) {
        std::wstring text(32768, L'\0');
        const DWORD length =
            ::GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()), 0);
        if (length == 0 || length >= text.size()) return {};
        text.resize(length);
        if (text.starts_with(LR"(\\?\)")) text = text.substr(4);
        return text;
    }

    static bool is_listing(FILE_INFO_BY_HANDLE_CLASS request) {
        return request == FileIdBothDirectoryInfo || request == FileIdBothDirectoryRestartInfo ||
               request == FileIdExtdDirectoryInfo || request == FileIdExtdDirectoryRestartInfo;
    }

    static BOOL WINAPI get_information_ex(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS request,
                                          LPVOID buffer, DWORD size) {
        State& s = state();
        const BOOL answered = s.previous.get_information_ex(handle, request, buffer, size);
        if (answered || !is_listing(request) || s.made || !s.change) return answered;
        const DWORD error = ::GetLastError();
        if (error == ERROR_NO_MORE_FILES &&
            ::CompareStringOrdinal(final_text(handle).c_str(), -1, s.directory.c_str(), -1, TRUE) ==
                CSTR_EQUAL) {
            s.made = true;
            s.change();
        }
        ::SetLastError(error);
        return answered;
    }

    const detail::FileCalls* previous_;
};

}  // namespace vireska::testing
