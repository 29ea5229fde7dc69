// Settings for AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer,
// built into every binary of the sanitizer build so that each run, whoever
// starts it, checks the same way.

#include <dlfcn.h>

// Full unwinding, so that a leak's stack shows which library allocated it;
// the suppressions below are matched quietly.
extern "C" const char *__asan_default_options() {
  return "fast_unwind_on_malloc=0:detect_leaks=1:print_suppressions=0";
}

// Mesa unloads its DRI driver when Allegro closes the X connection at exit,
// before the leak check runs, and the driver's own blocks would then show no
// library at all. Holding the driver loaded keeps them named so that the
// suppressions below can tell them from the program's.
__attribute__((constructor)) static void keep_gl_driver_loaded() {
  dlopen(GL_DRIVER_PATH, RTLD_LAZY | RTLD_NODELETE);
}

// Mesa's GLX driver keeps per-window and per-context state (GLX drawables, X
// GCs, the software rasteriser's buffers) that it does not free when Allegro
// destroys the display; process exit releases it. Every such block is
// allocated inside libGLX_mesa, under glXCreateWindow or glXCreateContext.
// Its rasteriser likewise keeps buffers made while drawing (under Allegro's
// glDrawArrays calls) until it is unloaded.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libGLX_mesa.so\n"
         "leak:swrast_dri.so\n";
}

extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
