// Prints the drawing family and metrics of some of the app's fonts, one line each.
#include <cstdio>

#include "CoreText/CTFont.h"

int main() {
    for (const char* name : {"HelveticaNeue", "HelveticaNeueLTStd-Bd", "Helvetica Neue Bold"}) {
        auto font = CTFontCreateWithName(name, 15);
        if (!font) {
            std::printf("%s: none\n", name);
            continue;
        }
        std::printf("%s: %s %.4f %.4f %.4f %.4f\n", name, font->drawingFamily().c_str(), CTFontGetAscent(font),
                    CTFontGetDescent(font), CTFontGetLeading(font), CTFontGetUnderlineThickness(font));
    }
    return 0;
}
