/*
 * Implements engine_process on top of a child_process subclass whose callbacks forward to it.
 * start resolves the program and folder, quotes the arguments and replaces any earlier listener
 * with a new one. The child's output arrives in split, which stamps each read, keeps the
 * unfinished line of each pipe across reads, caps it at max_line_bytes and passes each ended,
 * non-empty line to line_received. The write calls first build the whole text with its line ends,
 * then raise line_sent and give the text to the listener. The listener pointer is atomic and each
 * query loads it once; when it is null, the query answers as if there were no child.
 */
#include "engines/engine_process.h"

#include "engines/engine_clock.h"
#include "framework/core/child_process.h"
#include "framework/core/clock.h"
#include "framework/core/command_line.h"
#include "framework/core/heap.h"
#include "framework/core/logger.h"
#include "framework/core/string.h"
#include "framework/core/string_builder.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"

#include <cstring>
#include <new>

namespace orvane {

using namespace tessel;

// The child process of one engine. Its callbacks forward to the engine process,
// except while the child is being killed: a dying child delivers no line and no exit.
class engine_process_listener final : public child_process {
public:
    explicit engine_process_listener(engine_process& owner) : child_process(true), m_owner(owner) {}
    // The child is killed before the listener goes, so no callback can reach m_owner from a
    // listener that is being destroyed.
    ~engine_process_listener() override { kill(); }

protected:
    void on_exit() override
    {
        // While kill runs, both callbacks are dropped, so a killed child raises neither exited nor
        // any line.
        if (!is_killing())
            m_owner.on_exited();
    }
    void on_data(const uint8_t* bytes, int count, int pipe) override
    {
        if (!is_killing())
            m_owner.split(bytes, count, pipe);
    }

private:
    engine_process& m_owner;
};

namespace {

engine_process_listener* new_listener(engine_process& owner)
{
    // Placement new on the framework heap, paired with delete_listener; null when no memory is
    // left, which start reports as a failure.
    void* memory = mem_alloc(sizeof(engine_process_listener));
    return memory ? new (memory) engine_process_listener(owner) : nullptr;
}

void delete_listener(engine_process_listener* listener)
{
    if (!listener)
        return;
    // The destructor, which kills the child, runs before the memory goes back to the heap.
    listener->~engine_process_listener();
    mem_free(listener);
}

// True when any of the eight bytes of word is a CR or an LF.
inline bool has_line_end(uint64_t word)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    // XOR with the byte repeated turns each byte equal to LF (or CR) into zero. Then (x - ones) &
    // ~x & highs sets a byte's high bit for a zero byte. A borrow can only mark bytes above a real
    // zero, so the yes/no answer is exact. Example: byte 3 is 0x0A, lf's byte 3 becomes 0x00,
    // subtracting 1 borrows it to 0xFF, and & ~0x00 keeps 0x80.
    const uint64_t lf = word ^ (ones * '\n');
    const uint64_t cr = word ^ (ones * '\r');
    return (((lf - ones) & ~lf) | ((cr - ones) & ~cr)) & highs;
}

// The first CR or LF in [p, end), or end.
inline const char* find_line_end(const char* p, const char* end)
{
    // Eight bytes at a time while they hold no line end; memcpy allows an unaligned load. A word
    // that does hold one, and any tail shorter than eight bytes, is scanned byte by byte below to
    // find the exact place.
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (has_line_end(word))
            break;
        p += 8;
    }
    while (p < end && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

}  // namespace

engine_process::engine_process(bool crlf) : m_crlf(crlf) {}

engine_process::~engine_process() { kill(); }

void engine_process::resolve(const string& command, const string& working_folder, string& program, string& folder)
{
    path dir(working_folder);
    if (dir.is_relative())
        dir.make_absolute(get_current_directory());
    path exe(command);
    // The command is joined to the folder that was already made absolute, so the resulting program
    // path is absolute too.
    if (exe.is_relative())
        exe = path::join(dir, command.c_str());
    program = exe.str();
    folder = dir.str();
}

std::string engine_process::argument_text(const array<string>& arguments)
{
    std::string text;
    // Arguments are joined by single spaces, each passed through quote_argument; no arguments give
    // empty text.
    for (int32_t i = 0; i < arguments.count; ++i) {
        if (i > 0)
            text += ' ';
        text += quote_argument(arguments[i].c_str());
    }
    return text;
}

bool engine_process::start(const string& command, const string& working_folder, const array<string>& arguments)
{
    string program, folder;
    resolve(command, working_folder, program, folder);
    const std::string args = argument_text(arguments);

    // The new listener is allocated before the old one is deleted, so a failed allocation leaves
    // the running child alone. The buffers are emptied in between so that no partial line or
    // truncation mark of the old child leaks into the new child's first line.
    engine_process_listener* fresh = new_listener(*this);
    if (!fresh)
        return false;
    delete_listener(m_listener.exchange(nullptr));
    for (line_buffer& b : m_lines) {
        b.bytes.count = 0;
        b.truncated = false;
    }
    m_listener.store(fresh);
    if (!fresh->start(program.c_str(), folder.c_str(), args.c_str())) {
        // The callers' messages name the engine; this one says why its program did not start.
        log_printf_level(5, "cannot start %s in %s: %s", program.c_str(), folder.c_str(), fresh->start_error());
        return false;
    }
    // Counts as started only when the listener actually holds a process after its start.
    return fresh->has_process();
}

bool engine_process::write_line(text_ref line)
{
    string_builder text;
    text.append_text_ref(line);
    text.append_cstr(m_crlf ? "\r\n" : "\n");
    // line_sent is raised before the listener is checked, so it also fires when there is no child
    // to receive the line.
    line_sent(line);
    engine_process_listener* listener = m_listener.load();
    if (!listener)
        return false;
    const text_ref all = text.view();
    return listener->write(all.text, all.length);
}

bool engine_process::write_lines(const text_ref* lines, int32_t count)
{
    string_builder text;
    for (int32_t i = 0; i < count; ++i) {
        // An empty line gets neither a line end nor line_sent. When every line is empty, nothing
        // is written and the call returns true as long as there is a listener.
        if (lines[i].is_empty())
            continue;
        text.append_text_ref(lines[i]);
        text.append_cstr(m_crlf ? "\r\n" : "\n");
        line_sent(lines[i]);
    }
    engine_process_listener* listener = m_listener.load();
    if (!listener)
        return false;
    if (text.empty())
        return true;
    const text_ref all = text.view();
    return listener->write(all.text, all.length);
}

// exchange ensures only one caller takes and deletes the listener.
void engine_process::kill() { delete_listener(m_listener.exchange(nullptr)); }

bool engine_process::wait_exit(int32_t milliseconds)
{
    engine_process_listener* listener = m_listener.load();
    // Without a child, the wait succeeds at once.
    return !listener || listener->wait_exit(milliseconds);
}

bool engine_process::is_running() const
{
    engine_process_listener* listener = m_listener.load();
    return listener && listener->is_running();
}

int engine_process::exit_code() const
{
    engine_process_listener* listener = m_listener.load();
    return listener ? listener->exit_code() : -1;
}

int64_t engine_process::memory_use() const
{
    engine_process_listener* listener = m_listener.load();
    return listener ? listener->private_bytes() : -1;
}

void engine_process::on_exited()
{
    rw_mutex::read_lock guard(exit_lock);
    exited();
}

void engine_process::append(line_buffer& buffer, const char* bytes, int32_t count)
{
    if (count <= 0)
        return;
    auto& b = buffer.bytes;
    // Bytes past max_line_bytes are dropped and the line is marked truncated. Example: with
    // 1,048,570 bytes held and 10 arriving, room is 6, so 6 are kept and 4 dropped. After that,
    // room is 0 and every further piece is dropped until the line ends.
    const int32_t room = max_line_bytes - b.count;
    if (count > room) {
        buffer.truncated = true;
        count = room;
        if (count <= 0)
            return;
    }
    b.append(bytes, count);
}

void engine_process::deliver(line_buffer& buffer, int pipe)
{
    auto& b = buffer.bytes;
    // An empty buffer means an empty line, such as the LF of a CR LF pair after the CR has ended
    // the line, and it is not delivered.
    if (b.count == 0)
        return;
    // The pushed zero terminates the text, but the length leaves it out. The count is reset only
    // after the handler returns, because the text points into the buffer.
    b.push('\0');
    line_received(text_ref::from_chars(b.data, b.count - 1), pipe == 1);
    b.count = 0;
    if (buffer.truncated) {
        buffer.truncated = false;
        // Truncation is reported once per process object, whichever pipe hits it first; the
        // per-line mark is cleared every time.
        if (m_truncation_reported.exchange(1) == 0)
            line_truncated(pipe);
    }
}

void engine_process::split(const uint8_t* bytes, int32_t count, int pipe)
{
    // pipe & 1 picks one of the two buffers: 0 for standard output, 1 for standard error, which
    // line_received flags.
    line_buffer& buffer = m_lines[pipe & 1];
    // Stamped once per read before any line is cut, so every line ended by this read carries the
    // same stamp.
    m_read_ticks[pipe & 1] = m_read_clock ? m_read_clock->now() : clock::ticks();
    const char* p = reinterpret_cast<const char*>(bytes);
    const char* end = p + count;
    // Example: "bestmove e2e4\nin" delivers "bestmove e2e4" and keeps "in" in the buffer for the
    // next read. After each delivery, p skips the single CR or LF that was found.
    while (p < end) {
        const char* stop = find_line_end(p, end);
        append(buffer, p, int32_t(stop - p));
        if (stop == end)
            break;
        deliver(buffer, pipe);
        p = stop + 1;
    }
}

}  // namespace orvane
