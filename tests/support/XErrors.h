#pragma once

#include <dlfcn.h>

// A host keeps its own X error handler: JUCE installs its tolerant one only in applications, and
// inside a plug-in it relies on the host's. Without a window manager some window properties a
// plug-in's windows ask for do not exist, and Xlib's default handler would end the process on the
// first request that names one. Xlib is looked up at run time, so a program need not link it; one
// that has no display yet loses nothing.
inline void tolerateXErrors()
{
    using ErrorHandler = int (*)(void*, void*);
    using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
    if (auto* x11 = dlopen("libX11.so.6", RTLD_LAZY))
        if (auto* set = reinterpret_cast<SetErrorHandler>(dlsym(x11, "XSetErrorHandler")))
            set([](void*, void*) { return 0; });
}
