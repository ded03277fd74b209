// The characters that the parts of a URL may carry as they are (RFC 3986): the
// one table that NSURL checks the URLs it is given against, and by which code
// that builds URL text escapes every other character.
#pragma once

// Letters, digits, "-", ".", "_" and "~".
bool NSURLIsUnreservedCharacter(unsigned char c);
// The sub-delimiters "!$&'()*+,;=".
bool NSURLIsSubDelimiter(unsigned char c);
// A path's: the unreserved characters, the sub-delimiters, ":", "@" and "/".
bool NSURLPathAllowsCharacter(unsigned char c);
// A query's (and a fragment's): a path's and "?".
bool NSURLQueryAllowsCharacter(unsigned char c);
