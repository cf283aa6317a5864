/*
 * Windows versions of the helpers in run_program.h. The folder comes from the module path. The
 * program is started with inheritable file handles as its standard input and output, while
 * standard error stays shared with the test.
 */
#include <windows.h>

#include <fstream>
#include <sstream>

#include "engine/tests/run_program.h"

std::string own_folder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    size_t slash = p.find_last_of("\\/");
    // Either kind of slash ends the folder; a path with neither gives an empty folder.
    return slash == std::string::npos ? "" : p.substr(0, slash + 1);
}

std::string program_name(const std::string& base) { return base + ".exe"; }

int run_program(const std::string& program, const std::string& input, std::string* output) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string stem = std::string(temp) + "velkor_test_" + std::to_string(GetCurrentProcessId());
    const std::string in_path = stem + ".in", out_path = stem + ".out";
    std::ofstream(in_path, std::ios::binary) << input;

    // bInheritHandle is TRUE so the child receives both handles through STARTF_USESTDHANDLES.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE in = CreateFileA(in_path.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileA(out_path.c_str(), GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) return -1;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    // The path is quoted so spaces survive, and CreateProcessA gets a writable buffer because it
    // may modify the command line.
    std::string command = "\"" + program + "\"";
    BOOL started = CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &process);
    // The parent drops its copies at once; the output file was opened without sharing, so reading
    // it later needs every handle closed, including the child's, which closes when it exits.
    CloseHandle(in);
    CloseHandle(out);
    if (!started) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    std::ifstream file(out_path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    *output = text.str();
    DeleteFileA(in_path.c_str());
    DeleteFileA(out_path.c_str());
    return (int)code;
}
