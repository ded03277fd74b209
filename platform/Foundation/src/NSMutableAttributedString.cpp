/*
 * Edits text whose attributes are held as runs, each a length and a dictionary, laid end to end
 * over the string. A range edit cuts the runs at both ends of the range with splitAt, works on the
 * whole runs in between, and then joins equal neighbours with coalesce. Text edits all end in the
 * replaceCharactersInRange that takes an attributed string, which changes runs and string
 * together. The run lengths must add up to the string's length, so neither may be changed alone.
 */
#include "Foundation/NSMutableAttributedString.h"

#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"

std::shared_ptr<NSMutableAttributedString> NSMutableAttributedString::attributedStringWithString(
    std::string_view text, const std::shared_ptr<NSDictionary>& attributes) {
    return std::make_shared<NSMutableAttributedString>(NSStr(text), attributes);
}

// Returns the position of the run that starts at index, cutting a run in two if index falls inside
// it. With runs of 5 and 3 and index 7, the second run becomes 2 and 1 and the result is 2. An
// index at the end of the text gives runs_.size().
std::size_t NSMutableAttributedString::splitAt(std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (index == start) return i;
        if (index < start + runs_[i].length) {
            // The tail is measured before the next line shortens the run it is taken from.
            Run tail{start + runs_[i].length - index, runs_[i].attributes};
            runs_[i].length = index - start;
            runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return i + 1;
        }
        start += runs_[i].length;
    }
    return runs_.size();
}

// Drops empty runs and merges neighbours with equal attributes. Lengths 2, 0 and 3, where the
// outer two have the same attributes, become a single run of 5, because the empty run is skipped
// before the comparison.
void NSMutableAttributedString::coalesce() {
    std::vector<Run> joined;
    joined.reserve(runs_.size());
    for (Run& run : runs_) {
        if (run.length == 0) continue;
        if (!joined.empty() &&
            (joined.back().attributes == run.attributes || joined.back().attributes->isEqual(run.attributes))) {
            joined.back().length += run.length;
        } else {
            joined.push_back(std::move(run));
        }
    }
    runs_ = std::move(joined);
}

void NSMutableAttributedString::replaceCharactersInRange(NSRange range, std::string_view text) {
    checkRange(range, "replaceCharactersInRange:withString:");
    std::shared_ptr<NSDictionary> attributes;
    // Plain text has no attributes of its own and borrows them: from the first replaced character,
    // for an insertion from the character before it, and at the very start from the first
    // character. In an empty string there is nothing to borrow and the pointer stays null.
    if (range.length > 0) {
        attributes = attributesAtIndex(range.location);
    } else if (range.location > 0) {
        attributes = attributesAtIndex(range.location - 1);
    } else if (length() > 0) {
        attributes = attributesAtIndex(0);
    }
    NSAttributedString replacement(NSStr(text), attributes);
    replaceCharactersInRange(range, replacement);
}

void NSMutableAttributedString::replaceCharactersInRange(NSRange range, const NSAttributedString& text) {
    checkRange(range, "replaceCharactersInRange:withAttributedString:");
    // Copied first: text may be this string itself.
    std::vector<Run> inserted = text.runs();
    std::string insertedText = text.string()->text();
    // The start must be cut before the end. Cutting at the start can add a run and shift the later
    // ones, which would make an end position found earlier wrong; cutting at the end leaves from
    // unchanged.
    std::size_t from = splitAt(range.location);
    std::size_t to = splitAt(NSMaxRange(range));
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(from), runs_.begin() + static_cast<std::ptrdiff_t>(to));
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(from), inserted.begin(), inserted.end());
    coalesce();
    // The range refers to the old text, which string_ still holds at this point.
    string_ = string_->stringByReplacingCharactersInRange(range, insertedText);
}

void NSMutableAttributedString::insertAttributedString(const NSAttributedString& text, std::size_t index) {
    // Checked here so that the error names this method and the index rather than the replacement
    // it is built on.
    if (index > length()) {
        NSException::raise(NSRangeException,
                           "*** -[NSMutableAttributedString insertAttributedString:atIndex:]: index " +
                               std::to_string(index) + " out of bounds; string length " + std::to_string(length()));
    }
    replaceCharactersInRange(NSMakeRange(index, 0), text);
}

void NSMutableAttributedString::appendAttributedString(const NSAttributedString& text) {
    replaceCharactersInRange(NSMakeRange(length(), 0), text);
}

void NSMutableAttributedString::deleteCharactersInRange(NSRange range) {
    replaceCharactersInRange(range, NSAttributedString());
}

void NSMutableAttributedString::setAttributedString(const NSAttributedString& text) {
    replaceCharactersInRange(NSMakeRange(0, length()), text);
}

// Applies change to the attributes of each run in the range. An empty range gives from == to, so
// change is not called, and coalesce undoes the cut.
void NSMutableAttributedString::changeAttributes(NSRange range, const std::function<void(NSMutableDictionary&)>& change,
                                                 const char* method) {
    checkRange(range, method);
    std::size_t from = splitAt(range.location);
    std::size_t to = splitAt(NSMaxRange(range));
    for (std::size_t i = from; i < to; ++i) {
        // Runs can share one dictionary, as the two halves of a split do. Changing it in place
        // would alter text outside the range, so each run gets its own changed copy.
        auto attributes = runs_[i].attributes->mutableCopy();
        change(*attributes);
        runs_[i].attributes = attributes->copy();
    }
    coalesce();
}

void NSMutableAttributedString::setAttributes(const std::shared_ptr<NSDictionary>& attributes, NSRange range) {
    checkRange(range, "setAttributes:range:");
    // All runs in the range share this one copy, which lets coalesce join them by comparing
    // pointers. A null argument stands for no attributes, since runs need a dictionary to call
    // isEqual and mutableCopy on.
    auto copied = attributes ? attributes->copy() : std::make_shared<NSDictionary>();
    std::size_t from = splitAt(range.location);
    std::size_t to = splitAt(NSMaxRange(range));
    for (std::size_t i = from; i < to; ++i) {
        runs_[i].attributes = copied;
    }
    coalesce();
}

void NSMutableAttributedString::addAttribute(std::string_view name, const id& value, NSRange range) {
    if (!value) {
        NSException::raise(
            NSInvalidArgumentException,
            "*** -[NSMutableAttributedString addAttribute:value:range:]: nil value for " + std::string(name));
    }
    // One key object is made up front and used for each run in the range.
    id key = NSStr(name);
    changeAttributes(
        range, [&](NSMutableDictionary& attributes) { attributes.setObjectForKey(value, key); },
        "addAttribute:value:range:");
}

void NSMutableAttributedString::addAttributes(const NSDictionary& attributes, NSRange range) {
    changeAttributes(
        range, [&](NSMutableDictionary& target) { target.addEntriesFromDictionary(attributes); },
        "addAttributes:range:");
}

void NSMutableAttributedString::removeAttribute(std::string_view name, NSRange range) {
    id key = NSStr(name);
    changeAttributes(
        range, [&](NSMutableDictionary& attributes) { attributes.removeObjectForKey(key); }, "removeAttribute:range:");
}
