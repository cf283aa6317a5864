// A built engine program driven line by line through pipes, for tests that must
// wait for answers (a search's "bestmove") before sending more.
#pragma once
#include <string>

struct engine_session;

engine_session* session_start(const std::string& program);
void session_send(engine_session* s, const std::string& text);
// Reads until a line starting with prefix arrives (1) or timeout_ms pass or the
// program's output ends (0). Everything read is appended to the session's text.
int session_wait_for(engine_session* s, const std::string& prefix, int timeout_ms);
const std::string& session_text(const engine_session* s);
// Closes the input, waits for the program and returns its exit code (-1 on failure).
int session_finish(engine_session* s);
