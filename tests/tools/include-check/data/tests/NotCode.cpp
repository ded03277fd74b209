// A comment naming CheckGadget, a string and a raw string naming it, and a test suite named after it.
const char* text = "CheckGadget";
const char* raw = R"x(CheckGadget)x";
TEST(CheckGadget, IsNamedOnly) {}
