#pragma once
// The two managed states of the popup commands, taken in this order: the
// gate, then the queue's lock.
#include "window_kit/popup_gate.h"
#include "reminders/reminder_queue.h"
