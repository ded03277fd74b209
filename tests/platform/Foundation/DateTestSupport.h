// Shared helpers for the date, locale and number tests: a fixture that pins the environment
// (TZ, LANG, LC_ALL, LANGUAGE) and the locale and zone hooks, and instants built independently of
// the classes under test.
#pragma once

#include <gtest/gtest.h>

#include <ctime>

#include "Foundation/NSDate.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSTimeZone.h"
#include "TestSupport/Dates.h"
#include "TestSupport/Environment.h"

// Every test starts on a machine in Oslo with a Norwegian locale, whatever the real machine
// says, and leaves no override behind.
class DateEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("TZ", "Europe/Oslo");
        env.set("LANG", "nb_NO.UTF-8");
        env.set("LC_ALL", nullptr);
        env.set("LANGUAGE", nullptr);
        NSTimeZone::resetSystemTimeZone();
        NSTimeZone::setDefaultTimeZone(nullptr);
        NSLocale::setCurrentLocale(nullptr);
    }
    void TearDown() override {
        NSTimeZone::setDefaultTimeZone(nullptr);
        NSLocale::setCurrentLocale(nullptr);
        NSTimeZone::resetSystemTimeZone();
    }

    static std::shared_ptr<NSTimeZone> zone(const char* name) {
        auto z = NSTimeZone::timeZoneWithName(name);
        EXPECT_TRUE(z) << name;
        return z;
    }
    static std::shared_ptr<NSLocale> locale(const char* identifier) {
        return NSLocale::localeWithLocaleIdentifier(identifier);
    }

    ScopedEnvironment env;
};
