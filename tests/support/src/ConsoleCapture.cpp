/*
 * Sends the process's standard error to a file for the object's lifetime, then points the
 * descriptor back at its saved target.
 */
#include "TestSupport/ConsoleCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

ConsoleCapture::ConsoleCapture(const std::string& path) : path_(path) {
    // Text still buffered belongs to the old target, so it must go out before the descriptor
    // changes.
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file >= 0) {
        dup2(file, STDERR_FILENO);
        close(file);
    }
}

ConsoleCapture::~ConsoleCapture() {
    std::fflush(stderr);
    if (saved_ >= 0) {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
}

std::string ConsoleCapture::text() const {
    std::fflush(stderr);
    std::ifstream in(path_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
