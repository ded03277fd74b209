// Every write to the store goes through a block that gets a context: on the
// main thread the default context itself; elsewhere a fresh context that
// notifies the default context, so that its save is merged into the default
// context on the main thread before the saving thread goes on.
//
// Background saves run one at a time, in the order they were asked for, on
// one serial queue ("com.brambleloft.coredatakit.backgroundsaves", made on
// first use, waited for and forgotten by cleanUp). A completion runs on the main queue after
// the save and its merge, whether the save succeeded or not.
#pragma once

#include <functional>
#include <memory>

#include "Foundation/NSObject.h"

class NSError;
class NSManagedObjectContext;

class CDKCoreDataAction : public NSObject {
public:
    using ContextBlock = std::function<void(const std::shared_ptr<NSManagedObjectContext>& context)>;
    using Completion = std::function<void()>;
    using ErrorHandler = std::function<void(const std::shared_ptr<NSError>& error)>;

    static void saveDataInBackgroundWithBlock(ContextBlock block, Completion completion = nullptr);
    static void saveDataInBackgroundWithBlock(ContextBlock block, Completion completion, ErrorHandler errorHandler);
    // Synchronous on the calling thread. The block is required. While a
    // background context saves, the default context's merge policy is
    // store-trump and the working context's overwrite; afterwards the default
    // context's policy is object-trump. The default context's policy is set on
    // the main queue (at once on the main thread), where that context lives.
    static void saveDataWithBlock(const ContextBlock& block, const ErrorHandler& errorHandler = nullptr);
    // The block with the current thread's context; nothing is saved.
    static void lookupWithBlock(const ContextBlock& block);
    // Options were never given a meaning: the block is not run.
    static void saveDataWithOptions(unsigned long options, const ContextBlock& block,
                                    const Completion& completion = nullptr, const ErrorHandler& errorHandler = nullptr);
    // Waits until every background save set off before it has ended (on the
    // main thread by running the main loop, which their merges need), then
    // forgets the background-save queue (a later save makes a new one).
    static void cleanUp();

    std::string className() const override { return "CDKCoreDataAction"; }
};
