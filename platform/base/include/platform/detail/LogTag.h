// The tag a translation unit logs with: its LOG_TAG macro when it defines one, else this fallback
// (a null tag, printed as the program name). The fallback is a variable rather than a macro so that
// a source file may still define LOG_TAG after a header has pulled the log headers in.
#pragma once

#ifndef LOG_TAG
[[maybe_unused]] static const char* const LOG_TAG = nullptr;
#endif
