/*
 * Checks a task list driven by a timer tick: tasks are added with a period, Timer() counts towards
 * it and runs those that are due, and the handler in Old_Time_Isr is called as well. Some tests
 * call Timer() by hand and read the counters that the small task functions raise; the last one
 * lets the machine's own ticks do it. The task list, the interrupt vector and the log are global,
 * so the fixture resets them around each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dos.h"
#include "genutil.h"
#include "test_support.h"

using ::testing::ElementsAre;

namespace {

int calls[3];
int chained;
void task0() { calls[0]++; }
void task1() { calls[1]++; }
void task2() { calls[2]++; }
void previous_handler() { chained++; }

class TimerTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    // Read before a test installs anything, so that TearDown() can put back the handler found
    // here.
    saved_vector = getvect(0x1C);
    while (num_tasks > 0) delete_task(0);
    calls[0] = calls[1] = calls[2] = 0;
    chained = 0;
    // Gives Timer() a handler to chain to without an installation; with Old_Timer_Saved FALSE,
    // TearDown() skips the removal.
    Old_Time_Isr = previous_handler;
    Old_Timer_Saved = FALSE;
    do_tasks = TRUE;
    close_log_file();  // the set-up's own lines are not the test's
    open_log_file(log_path.c_str());
  }
  void TearDown() override {
    while (num_tasks > 0) delete_task(0);
    // Removal writes Old_Time_Isr back to the vector, so it has to come before that pointer is
    // cleared.
    if (Old_Timer_Saved) remove_timer_int();
    Old_Time_Isr = nullptr;
    do_tasks = FALSE;
    setvect(0x1C, saved_vector);
    LogTest::TearDown();
  }
  isr_t saved_vector = nullptr;
};

}  // namespace

TEST_F(TimerTest, TasksRunOnTheirPeriodAndTheHandlerChains) {
  // Period 6 runs on every sixth tick, while 0 and 1 both run on every tick: 20 ticks give 3, 20
  // and 20 runs.
  ASSERT_EQ(add_task(task0, 6), 0);
  ASSERT_EQ(add_task(task1, 0), 1);
  ASSERT_EQ(add_task(task2, 1), 2);
  std::vector<int> ticks_of_task0;
  for (int tick = 1; tick <= 20; tick++) {
    const int before = calls[0];
    Timer();
    if (calls[0] != before) ticks_of_task0.push_back(tick);
  }
  EXPECT_THAT(ticks_of_task0, ElementsAre(6, 12, 18));
  EXPECT_EQ(calls[1], 20);
  EXPECT_EQ(calls[2], 20);
  EXPECT_EQ(chained, 20);
  EXPECT_EQ(do_tasks, TRUE);

  do_tasks = FALSE;  // processing off: only the chain runs
  Timer();
  EXPECT_EQ(calls[1], 20);
  EXPECT_EQ(chained, 21);
  EXPECT_THAT(logged(), ElementsAre("Add task 0 of 20 to the task list (max_counter = 6)",
                                    "Add task 1 of 20 to the task list (max_counter = 0)",
                                    "Add task 2 of 20 to the task list (max_counter = 1)"));
}

TEST_F(TimerTest, AddTaskRefusesNullAndAFullList) {
  EXPECT_EQ(add_task(nullptr, 3), -1);
  EXPECT_EQ(num_tasks, 0u);
  // One procedure may fill many slots, and a single tick then runs it once per slot.
  for (int i = 0; i < 20; i++) ASSERT_EQ(add_task(task0, 0), i);
  EXPECT_EQ(add_task(task1, 0), -1);
  EXPECT_EQ(num_tasks, 20u);
  Timer();
  EXPECT_EQ(calls[0], 20);
  EXPECT_EQ(calls[1], 0);
  const auto lines = logged();
  EXPECT_EQ(lines[1],
            "WARNING: A NULL task procedure was attempted to be added to the task_list[] array!");
  EXPECT_THAT(lines.back(), ::testing::HasSubstr("20"));
}

TEST_F(TimerTest, DeleteTaskShiftsWholeSlots) {
  add_task(task0, 4);
  add_task(task1, 5);
  // Three ticks bring task1 to 3 of 5. Since its count moves with it, two more ticks make it run;
  // a count restarted at 0 would need five.
  for (int i = 0; i < 3; i++) Timer();
  delete_task(0);
  ASSERT_EQ(num_tasks, 1u);
  EXPECT_EQ(task_list[0].task, task1);
  EXPECT_EQ(task_list[0].max_count, 5u);
  EXPECT_EQ(task_list[0].count, 3u);  // its own count came along
  Timer();
  Timer();
  EXPECT_EQ(calls[1], 1);  // on its 5th tick

  delete_task(0);
  EXPECT_EQ(num_tasks, 0u);
  const int before = chained;
  Timer();
  EXPECT_EQ(chained, before + 1);
}

TEST_F(TimerTest, DeleteTaskWithABadIndexOnlyWarns) {
  // Both states are tried because a refused deletion has to leave do_tasks as it was, whether on
  // or off.
  for (boolean state : {TRUE, FALSE}) {
    while (num_tasks > 0) delete_task(0);
    for (void (*t)() : {task0, task1, task2}) add_task(t, 1);
    do_tasks = state;
    delete_task(5);
    EXPECT_EQ(num_tasks, 3u);
    EXPECT_EQ(do_tasks, state);
  }
  EXPECT_THAT(logged(),
              ::testing::Contains("WARNING: Invalid task index passed to delete_task(5)"));
}

TEST_F(TimerTest, InstallAndRemoveOnTheTickVector) {
  remove_timer_int();  // before any installation: a warning only
  EXPECT_EQ(getvect(0x1C), saved_vector);
  setvect(0x1C, previous_handler);
  set_timer_int(Timer);
  EXPECT_EQ(do_tasks, FALSE);
  EXPECT_EQ(getvect(0x1C), Timer);
  EXPECT_EQ(Old_Time_Isr, previous_handler);
  set_timer_int(Timer);  // a second call keeps the handler saved first
  EXPECT_EQ(Old_Time_Isr, previous_handler);
  remove_timer_int();
  EXPECT_EQ(getvect(0x1C), previous_handler);
  EXPECT_THAT(
      logged(),
      ElementsAre("WARNING: procedure remove_timer_int() called before set_timer_int()!",
                  "Replacing the Interrupt Timer", "WARNING: Multiple calls to set_timer_int() !",
                  "Replacing the Interrupt Timer with Original Routine"));
}

TEST_F(TimerTest, MachineTicksDriveTheTasks) {
  setvect(0x1C, nullptr);
  set_timer_int(Timer);
  add_task(task0, 6);
  // set_timer_int() leaves do_tasks FALSE, so the tasks have to be switched on after it.
  do_tasks = TRUE;
  // 18 ticks at period 6 make 3 runs; steps of 10 ms are well below one tick of about 55 ms, so
  // the wait does not overshoot.
  const long start = bios_ticks();
  while (bios_ticks() < start + 18) delay(10);
  EXPECT_EQ(calls[0], 3);

  // A faster interval timer: 100 ticks a second.
  change_timer(11932);
  const long fast = bios_ticks();
  delay(1000);
  EXPECT_NEAR(bios_ticks() - fast, 100, 2);
  // The timer chip divides 1193182 Hz by this value: 11932 gives 100.0 Hz, and 0 counts as 65536,
  // which gives 18.2 Hz.
  change_timer(0);  // back to the standard 18.2 Hz
  const long slow = bios_ticks();
  delay(1000);
  EXPECT_NEAR(bios_ticks() - slow, 18, 1);
  remove_timer_int();
  const auto lines = logged();
  EXPECT_THAT(lines, ::testing::Contains("Changing Timer to Frequency of 100.0Hz"));
  EXPECT_THAT(lines, ::testing::Contains("Changing Timer to Frequency of 18.2Hz"));
}
