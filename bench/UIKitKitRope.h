#pragma once
// The rope loader: one physics step against a plain loop, one frame against a still frame.
