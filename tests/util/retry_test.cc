// The retry helper on the fake clock: which answers pause, and what the loop answers.
#include "util/retry.h"

#include "support/unit_test.h"

namespace {

class WithRetriesTest : public UnitTest {};

TEST_F(WithRetriesTest, PausesFollowOnlyTheAttemptsThatAskForThem) {
  struct Case {
    std::vector<Try> answers;  // of the attempts in turn
    Try result;
    int attempts;
    std::vector<unsigned> pauses;
  };
  // With Attempts{3, 500}, kAgain asks for a 500 ms pause before the next attempt, even after the
  // third and last; kAgainAtOnce goes on without a pause; kDone and kGiveUp end the loop and are
  // returned. Three kAgainAtOnce answers end as kAgain.
  const Case cases[] = {
      {{Try::kDone}, Try::kDone, 1, {}},
      {{Try::kAgain, Try::kDone}, Try::kDone, 2, {500}},
      {{Try::kAgainAtOnce, Try::kAgain, Try::kDone}, Try::kDone, 3, {500}},
      {{Try::kAgain, Try::kGiveUp}, Try::kGiveUp, 2, {500}},
      {{Try::kAgain, Try::kAgain, Try::kAgain}, Try::kAgain, 3, {500, 500, 500}},
      {{Try::kAgainAtOnce, Try::kAgainAtOnce, Try::kAgainAtOnce}, Try::kAgain, 3, {}},
  };
  for (const Case& c : cases) {
    fake.pauses.clear();
    int attempts = 0;
    // Attempts are numbered from 1, so attempt - 1 picks the answer; at() throws if the loop makes
    // more attempts than the case lists.
    Try result = with_retries(Attempts{3, 500}, [&](int attempt) {
      attempts = attempt;
      return c.answers.at(attempt - 1);
    });
    EXPECT_EQ(result, c.result) << c.answers.size();
    EXPECT_EQ(attempts, c.attempts) << c.answers.size();
    EXPECT_EQ(fake.pauses, c.pauses) << c.answers.size();
  }
}

}  // namespace
