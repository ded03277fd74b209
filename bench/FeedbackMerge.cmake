# The feedback thread: 1,000 messages merging an answer of 500 new entries and saving themselves,
# against decoding the same answer and archiving the resulting 1,500 messages to a file.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/FeedbackMergeBench.cpp DEPS DistKit)
