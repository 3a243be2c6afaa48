// The task list of GENUTIL, run from the user timer-tick vector.
#include <cstdlib>

#include "dos.h"
#include "fileutil.h"
#include "genutil.h"

namespace {
constexpr int kTimerVector = 0x1C;
constexpr double kTimerInputHz = 1193180.0;
}  // namespace

TASK_TYPE::TASK_TYPE() : active(FALSE), max_count(0), count(0), task(nullptr) {}

TASK_TYPE task_list[MAX_TASKS];
uint16_t num_tasks = 0;
boolean do_tasks = FALSE;
isr_t Old_Time_Isr = nullptr;
boolean Old_Timer_Saved = FALSE;

// Only the first call saves the old vector; a repeated call still installs its handler but keeps
// the saved one, so removal returns to the routine found at the start.
void set_timer_int(isr_t New_Time_Isr) {
  if (!Old_Timer_Saved) {
    write_log_entry("Replacing the Interrupt Timer");
    Old_Time_Isr = getvect(kTimerVector);
    Old_Timer_Saved = TRUE;
  } else {
    write_log_entry("WARNING: Multiple calls to set_timer_int() !");
  }
  // Cleared before the vector changes, so the new handler finds task processing off until the
  // caller has filled the list and sets do_tasks.
  do_tasks = FALSE;
  setvect(kTimerVector, New_Time_Isr);
  std::atexit(remove_timer_int);
}

void remove_timer_int() {
  if (Old_Timer_Saved) {
    write_log_entry("Replacing the Interrupt Timer with Original Routine");
    setvect(kTimerVector, Old_Time_Isr);
    // Clearing the flag lets the exit handler run after an explicit removal without touching the
    // vector again; it then only logs.
    Old_Timer_Saved = FALSE;
  } else {
    write_log_entry("WARNING: procedure remove_timer_int() called before set_timer_int()!");
  }
}

void Timer() {
  if (do_tasks) {
    do_tasks = FALSE;  // neither a nested tick nor a change of the list may interfere
    for (unsigned i = 0; i < num_tasks; i++) {
      TASK_TYPE& t = task_list[i];
      if (!t.active || !t.task) continue;
      if (t.max_count > 0) {
        // With max_count 3 the count goes 1, 2, 3 and the task runs on every third tick. A
        // max_count of 1 therefore acts like 0, on each tick.
        if (++t.count >= t.max_count) {
          t.task();
          t.count = 0;
        }
      } else {
        t.task();
      }
    }
    do_tasks = TRUE;
  }
  // Whatever else hangs on the vector keeps running; never chain into ourselves.
  if (Old_Time_Isr && Old_Time_Isr != Timer) Old_Time_Isr();
}

// The returned index is the slot's present place, not a lasting handle: deleting a lower slot
// moves the task down by one.
int add_task(void (*function)(), const unsigned max_counter) {
  write_log_entry("Add task %d of %d to the task list (max_counter = %d)", num_tasks, MAX_TASKS,
                  static_cast<int>(max_counter));
  if (!function) {
    write_log_entry(
        "WARNING: A NULL task procedure was attempted to be added to the task_list[] array!");
    return -1;
  }
  if (num_tasks >= MAX_TASKS) {
    write_log_entry("WARNING: The task_list[] array is full, it holds only %d tasks!", MAX_TASKS);
    return -1;
  }
  TASK_TYPE& t = task_list[num_tasks];
  t.active = TRUE;
  t.task = function;
  // Clamped because a plain narrowing would wrap: 65536 would become 0, which means every tick.
  t.max_count = static_cast<uint16_t>(max_counter > 0xFFFF ? 0xFFFF : max_counter);
  t.count = 0;
  num_tasks++;  // published only once the slot is complete
  return num_tasks - 1;
}

// Holds the tick off the list while slots move, then restores the earlier do_tasks instead of
// forcing TRUE, so a list that was switched off stays off. Deleting slot 1 of 4 moves 2 to 1 and 3
// to 2 and resets slot 3; indexes kept for the moved tasks must be lowered by one.
void delete_task(unsigned i) {
  const boolean was = do_tasks;
  do_tasks = FALSE;
  write_log_entry("Deleting task #%d", static_cast<int>(i));
  if (i >= num_tasks) {
    write_log_entry("WARNING: Invalid task index passed to delete_task(%d)", static_cast<int>(i));
    do_tasks = was;
    return;
  }
  for (unsigned j = i; j + 1 < num_tasks; j++) task_list[j] = task_list[j + 1];
  num_tasks--;
  task_list[num_tasks] = TASK_TYPE();
  do_tasks = was;
}

void change_timer(const unsigned new_count) {
  // Only 16 bits reach the timer, which counts 0 as 65536: that gives about 18.2 Hz, while 11932
  // gives about 100 Hz.
  const unsigned divisor = new_count & 0xFFFF;
  write_log_entry("Changing Timer to Frequency of %.1fHz",
                  kTimerInputHz / (divisor ? divisor : 65536));
  // The order matters: the command byte first, then the divisor's low byte, then its high byte
  // through the same data port.
  outportb(0x43, 0x3C);
  outportb(0x40, static_cast<uint8_t>(divisor & 0xFF));
  outportb(0x40, static_cast<uint8_t>((divisor >> 8) & 0xFF));
}
