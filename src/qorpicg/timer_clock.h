// The interval timer as the editor's one clock for what moves on the screen by itself: the
// Preview's play and the colour cycling. Either may run the timer faster than the standard
// 18.2 Hz; each change of rate goes through here, so that time measured in the timer's input
// counts stays right across changes, and the timer comes back to the rate the editor rests at.
#pragma once

#include <cstdint>

constexpr long TIMER_INPUT_HZ = 1193180;  // counts of the timer's input clock a second

// The timer's input counts since the start, at whatever rates it has run. Exact to within the
// part of a tick lost at each change of rate.
int64_t timer_counts();

// Runs the timer with this divisor (input counts a tick; 0 stands for 65536, the standard
// 18.2 Hz).
void set_timer_divisor(unsigned divisor);

// The divisor the timer runs at when nothing plays: the standard one (0), or a smaller one while
// the colour cycling steps faster than 18.2 times a second. Takes effect at once, the tick
// starting anew, unless a play holds the timer (set_timer_divisor since the last timer_rest).
void set_resting_divisor(unsigned divisor);
// The play is over: the timer back at the resting divisor.
void timer_rest();
// A machine starting anew (the editor's start, each test's machine): the standard rate, nothing
// playing, no time counted.
void timer_clock_reset();
