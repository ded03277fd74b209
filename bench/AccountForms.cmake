# The account forms' e-mail rule through its category against ICU's uregex
# with the same pattern compiled once, and the first call's compilation.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/AccountFormsBench.cpp DEPS WayminderAppUI ICU::uc ICU::i18n)
