// The vocabulary most headers need and nothing more: the object reference `id`,
// NSNotFound, NSRange, NSComparisonResult, NSTimeInterval and declarations of the common
// classes. A header that only names a class (in a shared_ptr, a reference, a
// parameter) includes this instead of the class's own header; the .cpp that
// uses the class includes the full header.
#pragma once

#include <memory>

#include "Foundation/NSRange.h"

class NSObject;
class NSString;
class NSMutableString;
class NSNumber;
class NSData;
class NSMutableData;
class NSDate;
class NSNull;
class NSArray;
class NSMutableArray;
class NSDictionary;
class NSMutableDictionary;
class NSSet;
class NSMutableSet;
class NSOrderedSet;
class NSMutableOrderedSet;
class NSIndexSet;
class NSCharacterSet;
class NSError;
class NSException;
class NSURL;
class NSUUID;
class NSLocale;
class NSTimeZone;
class NSNotification;
class NSOperationQueue;
class NSRunLoop;
class NSThread;

// A span of time, in seconds.
using NSTimeInterval = double;

// An object reference. nil is the null pointer.
using id = std::shared_ptr<NSObject>;

// The order of two values.
enum class NSComparisonResult : int { NSOrderedAscending = -1, NSOrderedSame = 0, NSOrderedDescending = 1 };
