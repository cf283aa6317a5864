// Windows only: an engine started by the engine host sits in the host's kill-on-close
// job, so it ends when the host is terminated without any shutdown code running.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

TEST(orvane_check_engine_host, engines_die_with_a_terminated_host)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out_read, out_write, in_read, in_write;
    ASSERT_TRUE(CreatePipe(&out_read, &out_write, &inherit, 0));
    ASSERT_TRUE(CreatePipe(&in_read, &in_write, &inherit, 0));
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in_read;
    start.hStdOutput = out_write;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string command = "\"" ORVANE_BIN_DIR "/orvane-check.exe\" engine-proc -- \"" CHILD_ECHO_PATH
                          "\" --pid --wait";
    PROCESS_INFORMATION host = {};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &host));
    CloseHandle(out_write);
    CloseHandle(in_read);

    // The first line is the engine's process id: "out: PID".
    std::string line;
    char buffer[256];
    DWORD got = 0;
    while (line.find('\n') == std::string::npos && ReadFile(out_read, buffer, sizeof buffer, &got, nullptr) && got)
        line.append(buffer, got);
    CloseHandle(out_read);
    ASSERT_EQ(line.compare(0, 5, "out: "), 0) << line;
    const DWORD engine_id = DWORD(std::strtoul(line.c_str() + 5, nullptr, 10));
    HANDLE engine = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, engine_id);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(WaitForSingleObject(engine, 0), DWORD(WAIT_TIMEOUT));

    TerminateProcess(host.hProcess, 1);
    WaitForSingleObject(host.hProcess, 10000);
    // A generous bound: the wait returns as soon as the job object ended the engine.
    const DWORD ended = WaitForSingleObject(engine, 30000);
    EXPECT_EQ(ended, DWORD(WAIT_OBJECT_0));
    if (ended != WAIT_OBJECT_0)
        TerminateProcess(engine, 1);
    CloseHandle(engine);
    CloseHandle(in_write);
    CloseHandle(host.hProcess);
    CloseHandle(host.hThread);
}
