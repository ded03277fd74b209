# The rescheduling of the local reminders (the clean-up, the walk over the
# stored bookings and the platform's scheduler) against the floor of the same
# clean-ups, walk and reminders with the list archived once. The bookings come
# from the demo backend (in process); the app's bundle (client certificates,
# object model, strings) is staged beside it.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/LocalNotificationsBench.cpp DEPS WayminderAppState DemoBackend TestPKI UIKit)
wayminder_app_test_bundle(LocalNotificationsBench)
