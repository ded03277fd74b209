#pragma once
// The flip view: a frame in mid-step against a still frame; printing a banner text against PangoCairo.
