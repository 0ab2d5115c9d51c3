#pragma once

namespace tavrik {

// Makes ggml's compute backends available, once per process. llama.cpp and
// whisper.cpp share one ggml, so both engines call this before their first
// model load; later calls return at once. Any thread.
void loadGgmlBackendsOnce();

} // namespace tavrik
