// A library the image list tests load and unload.
extern "C" int crk_test_plugin_answer() { return 42; }
