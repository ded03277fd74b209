# The saved pages' reference finder and rewrite (libraries/WebReferences) on a generated 2 MB page,
# against gumbo's parse alone and against a search by regular expressions (NSRegularExpression).
# A program of its own, apart from the page cache's update figure (WebPageCacheBench), so that it
# links only the library, gumbo and Foundation.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/WebPageCacheFinderBench.cpp DEPS WebReferences Foundation PkgConfig::GUMBO)
