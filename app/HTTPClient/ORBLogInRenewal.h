// How the API client renews a log-in that the apps API no longer accepts.
// The users' layer above the client installs it when the program starts
// (ORBAPIClient::setLogInRenewal); without it the client cannot log in again
// and hands such answers to the caller as errors.
#pragma once

#include <functional>

struct ORBLogInRenewal {
    // Whether a silent log-in is possible now (a stored user with a hash token).
    std::function<bool()> canTryToLogIn;
    // Logs the stored user in again; the completion gets whether that succeeded.
    std::function<void(std::function<void(bool loggedIn)> completion)> logInAgain;
    // Logs the user out after a log-in the server refused; the completion runs afterwards.
    std::function<void(std::function<void()> completion)> logOutWithInvalidToken;
};
