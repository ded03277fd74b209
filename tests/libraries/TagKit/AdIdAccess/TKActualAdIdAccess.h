// The identifier the test program's advertiser-id class answers.
#pragma once

inline constexpr const char* kTestAdvertiserId = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
