// What the stack set-up does with a store file that cannot be opened even at
// its retry: the file and its companions are moved aside in their folder,
// under "<file>.damaged-<YYYYMMDDTHHMMSS>" (UTC; "_2", "_3", ... after the
// stamp when that name is taken) with the companions' suffixes kept, so that a
// new store can be made in its place and nothing of the old one is lost. Of
// the sets moved aside, the three newest are kept.
#pragma once

#include <memory>
#include <string>

class NSError;

struct CDKSetAside {
    enum class Outcome {
        Moved,    // the files are aside under `name`
        Nothing,  // no file of the store exists: nothing to move
        Failed,   // a file could not be moved (`failure` says why); every file is where it was
    };
    Outcome outcome = Outcome::Nothing;
    std::string name;     // the file name of the moved store (without folder)
    std::string failure;  // why a file could not be moved
};

// Moves the store file at `path` with its "-wal", "-shm" and "-journal" aside,
// the companions first, stamped with `secondsSince1970`; then removes the
// sets beyond the three newest. A failed move puts back what was moved.
CDKSetAside CDKMoveStoreAside(const std::string& path, double secondsSince1970);

// One line about a failed store operation: the error's description and, when
// SQLite caused it, SQLite's code and message.
std::string CDKDescribeStoreError(const std::shared_ptr<NSError>& error);
