/*
 * Compiles a de_DE UTF-8 locale into a folder with localedef when constructed, and keeps a
 * non-zero ending or a standard exception as text in failure_.
 */
#include "TestSupport/CommaLocale.h"

#include <chrono>
#include <exception>

#include "TestSupport/ChildProcess.h"

CommaLocale::CommaLocale() {
    try {
        ChildProcess localedef("/usr/bin/localedef",
                               {{"-i", "de_DE", "-f", "UTF-8", folder_.path() + "/" + kName}, {}});
        auto ended = localedef.wait(std::chrono::seconds(60));
        if (!ended.exitedWith(0)) failure_ = "localedef " + ended.describe();
    } catch (const std::exception& e) {
        failure_ = e.what();
    }
}
