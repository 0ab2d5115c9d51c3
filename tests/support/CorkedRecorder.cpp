// A sound-server client whose recording stream is connected corked and stays
// so, as an app holds a stream it has paused. Records from the source named
// by the first argument, else the default source; PULSE_SERVER and PULSE_PROP
// apply as to any client. Prints "ready" once the stream stands, then runs
// until it is ended.
#include <pulse/pulseaudio.h>

#include <cstdio>

int main(int argc, char** argv)
{
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "corked-recorder");
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return 1;
    while (pa_context_get_state(context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) || pa_mainloop_iterate(loop, 1, nullptr) < 0)
            return 1;
    }
    pa_format_info* format = pa_format_info_new();
    format->encoding = PA_ENCODING_PCM;
    pa_format_info_set_sample_format(format, PA_SAMPLE_S16LE);
    pa_format_info_set_rate(format, 16000);
    pa_format_info_set_channels(format, 1);
    pa_stream* stream = pa_stream_new_extended(context, "corked", &format, 1, nullptr);
    pa_format_info_free(format);
    if (!stream || pa_stream_connect_record(stream, argc > 1 ? argv[1] : nullptr, nullptr, PA_STREAM_START_CORKED) < 0)
        return 1;
    while (pa_stream_get_state(stream) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) || pa_mainloop_iterate(loop, 1, nullptr) < 0)
            return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    int result = 0;
    pa_mainloop_run(loop, &result);
    return result;
}
