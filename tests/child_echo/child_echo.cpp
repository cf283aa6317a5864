// child-echo: the child program of the child-process tests and benchmarks.
//
// The options are actions, run in the order given:
//   --echo          copy standard input to standard output line by line (flushing
//                   each line) until its end
//   --out N         write N pattern bytes to standard output in one write
//   --err N         write N pattern bytes to standard error in one write
//   --args          print each argument after "--args" on its own line, in brackets
//   --name          print the program name (argv[0]) on its own line
//   --pwd           print the current folder on its own line
//   --pid           print the process id on its own line
//   --sleep MS      sleep MS milliseconds
//   --wait          sleep until killed, never reading standard input
//   --exit CODE     end now with exit code CODE
// Without options it echoes. Pattern byte i of standard output is i % 251, of
// standard error (i * 3 + 1) % 251; 251 is a prime, so pieces that arrive out of
// order or twice never line up with the pattern again.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace child_echo {
void platform_init();
long process_id();
}

namespace {

void echo_lines()
{
    std::vector<char> line(1 << 16);
    while (std::fgets(line.data(), int(line.size()), stdin)) {
        std::fputs(line.data(), stdout);
        std::fflush(stdout);
    }
}

void write_pattern(FILE* to, long long count, int multiplier, int offset)
{
    std::vector<unsigned char> bytes(size_t(count > 0 ? count : 0));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (unsigned char)((i * unsigned(multiplier) + unsigned(offset)) % 251);
    std::fwrite(bytes.data(), 1, bytes.size(), to);
    std::fflush(to);
}

void sleep_ms(long long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

int main(int argc, char** argv)
{
    child_echo::platform_init();
    if (argc < 2) {
        echo_lines();
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(option, "--echo") == 0) {
            echo_lines();
        } else if (std::strcmp(option, "--out") == 0 && has_value) {
            write_pattern(stdout, std::atoll(argv[++i]), 1, 0);
        } else if (std::strcmp(option, "--err") == 0 && has_value) {
            write_pattern(stderr, std::atoll(argv[++i]), 3, 1);
        } else if (std::strcmp(option, "--args") == 0) {
            for (++i; i < argc; ++i)
                std::printf("[%s]\n", argv[i]);
            std::fflush(stdout);
        } else if (std::strcmp(option, "--name") == 0) {
            std::printf("%s\n", argv[0]);
            std::fflush(stdout);
        } else if (std::strcmp(option, "--pwd") == 0) {
            std::error_code error;
            std::printf("%s\n", std::filesystem::current_path(error).string().c_str());
            std::fflush(stdout);
        } else if (std::strcmp(option, "--pid") == 0) {
            std::printf("%ld\n", child_echo::process_id());
            std::fflush(stdout);
        } else if (std::strcmp(option, "--sleep") == 0 && has_value) {
            sleep_ms(std::atoll(argv[++i]));
        } else if (std::strcmp(option, "--wait") == 0) {
            for (;;)
                sleep_ms(1000);
        } else if (std::strcmp(option, "--exit") == 0 && has_value) {
            std::fflush(stdout);
            std::exit(std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "child-echo: unknown option \"%s\"\n", option);
            return 2;
        }
    }
    return 0;
}
