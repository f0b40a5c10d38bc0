/*
 * Tests StateMachine over a three-phase enum. Transitions are registered with a name, a
 * from-state, a to-state and an action. changeState looks for a registered transition from the
 * current state to the target and takes the first one registered. It sets the new state before
 * running the action, so the state stays changed even when the action fails. It returns false when
 * no transition matches or when the action throws a standard exception, which it prints; other
 * thrown values pass through.
 */
#include "gui/testing/state_machine.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

enum class Phase { Idle = 0, Running = 1, Paused = 2 };

TEST(StateMachine, TakesTheFirstRegisteredTransitionAndRunsItsAction) {
    StateMachine<Phase> machine;
    std::string ran;
    machine.addTransition("start", Phase::Idle, Phase::Running, [&] { ran += "first;"; });
    machine.addTransition("start again", Phase::Idle, Phase::Running, [&] { ran += "second;"; });
    machine.addTransition("pause", Phase::Running, Phase::Paused, [&] { ran += "pause;"; });
    EXPECT_EQ(machine.state(), Phase::Idle);
    // Two transitions from Idle to Running exist; only the first registered one runs.
    EXPECT_TRUE(machine.changeState(Phase::Running));
    EXPECT_TRUE(machine.isState(Phase::Running));
    EXPECT_TRUE(machine.changeState(Phase::Paused));
    EXPECT_EQ(ran, "first;pause;");
}

TEST(StateMachine, RefusedChangesRunNothing) {
    StateMachine<Phase> machine;
    int ran = 0;
    machine.addTransition("start", Phase::Idle, Phase::Running, [&] { ++ran; });
    machine.addTransition("pause", Phase::Running, Phase::Paused, [&] { ++ran; });
    EXPECT_FALSE(machine.changeState(Phase::Idle));    // to itself, no such transition
    EXPECT_FALSE(machine.changeState(Phase::Paused));  // not reachable in one step
    EXPECT_EQ(machine.state(), Phase::Idle);
    EXPECT_EQ(ran, 0);
}

TEST(StateMachine, AStandardErrorInAnActionIsPrintedAndLeavesTheNewState) {
    StateMachine<Phase> machine;
    machine.addTransition("start", Phase::Idle, Phase::Running, [] { throw std::runtime_error("no device"); });
    testing::internal::CaptureStdout();
    // False because the action threw, yet the state already moved to Running.
    EXPECT_FALSE(machine.changeState(Phase::Running));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " caught exception in StateMachine: no device\n");
    EXPECT_EQ(machine.state(), Phase::Running);

    StateMachine<Phase> empty;
    // A null action ends the same way: false, with the exception printed.
    empty.addTransition("start", Phase::Idle, Phase::Running, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(empty.changeState(Phase::Running));
    EXPECT_NE(testing::internal::GetCapturedStdout().find(" caught exception in StateMachine: "), std::string::npos);
}

TEST(StateMachine, OtherThrownValuesPassThrough) {
    StateMachine<Phase> machine;
    machine.addTransition("start", Phase::Idle, Phase::Running, [] { throw 42; });
    // A thrown int is not caught, and the state is still the new one.
    EXPECT_THROW(machine.changeState(Phase::Running), int);
    EXPECT_EQ(machine.state(), Phase::Running);
}

TEST(StateMachine, AnActionThatChangesStateAgainEndsInTheInnerState) {
    StateMachine<Phase> machine;
    machine.addTransition("start", Phase::Idle, Phase::Running, [&] {
        EXPECT_EQ(machine.state(), Phase::Running);
        EXPECT_TRUE(machine.changeState(Phase::Paused));
    });
    machine.addTransition("pause", Phase::Running, Phase::Paused, [] {});
    // The outer change returns true, but the inner change to Paused made inside the action is the
    // final state.
    EXPECT_TRUE(machine.changeState(Phase::Running));
    EXPECT_EQ(machine.state(), Phase::Paused);
}

}  // namespace
