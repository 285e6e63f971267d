// Switches Windows' apps between light and dark mode as Settings (Personalisation, Colours) does:
// writes AppsUseLightTheme, then tells every top-level window that the colour set changed.
//   colour_mode light|dark
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "light") != 0 && std::strcmp(argv[1], "dark") != 0)) {
        std::fprintf(stderr, "usage: %s light|dark\n", argv[0]);
        return 2;
    }
    const DWORD light = std::strcmp(argv[1], "light") == 0 ? 1 : 0;
    HKEY key = nullptr;
    LSTATUS status = ::RegCreateKeyExW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status = ::RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD,
                                  reinterpret_cast<const BYTE*>(&light), sizeof light);
        ::RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "cannot set AppsUseLightTheme: error %ld\n",
                     static_cast<long>(status));
        return 1;
    }
    DWORD_PTR answer = 0;
    if (::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                              reinterpret_cast<LPARAM>(L"ImmersiveColorSet"), SMTO_ABORTIFHUNG,
                              5000, &answer) == 0) {
        std::fprintf(stderr, "the announcement failed: error %lu\n", ::GetLastError());
        return 1;
    }
    return 0;
}
