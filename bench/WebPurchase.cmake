# The web purchase flows on the real engine against the demo portal in process
# (TLS, the test authority as SSL_CERT_FILE): open to shown against a bare web
# view (and a LoginView round trip), a 50-page chain through the after-sale
# rule against an allow-all delegate, and the trust path's first https load
# against plain http. Needs an X display. The app's bundle is staged beside it.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/WebPurchaseBench.cpp DEPS WayminderWebScreens DemoBackend TestPKI TestServer)
wayminder_app_test_bundle(WebPurchaseBench)
