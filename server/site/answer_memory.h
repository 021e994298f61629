// The memory that large answers (the /sx/ text downloads) may hold while
// their clients read them: a whole-server budget and a client's share of
// it. An answer takes its bytes before it is made and gives them back when
// the connection lets it go, so clients that never read can hold no more
// than the budget, and what they held is free again once they are gone.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace qx::site {

class AnswerMemory {
 public:
  AnswerMemory(size_t whole, size_t perClient);

  // Bytes held by one answer until the grant goes.
  class Grant {
   public:
    Grant(Grant&& other) noexcept;
    Grant& operator=(Grant&&) = delete;
    Grant(const Grant&) = delete;
    ~Grant();
    // Gives back what the answer turned out not to need of the bytes taken.
    void Keep(size_t bytes);

   private:
    friend class AnswerMemory;
    struct State;
    Grant(std::shared_ptr<State> state, std::string client, size_t bytes);
    std::shared_ptr<State> state_;
    std::string client_;
    size_t bytes_ = 0;
  };

  // Nullopt when the bytes would take the client (by its limit key) or the
  // server past its budget.
  std::optional<Grant> Take(const std::string& client, size_t bytes);
  // Sets both budgets; answers already made keep theirs.
  void Limit(size_t whole, size_t perClient);
  size_t held() const;

  // An answer body that holds its grant: the bytes are given back when the
  // last owner of the body lets it go.
  static std::shared_ptr<const std::string> Body(std::string text, Grant grant);

 private:
  std::shared_ptr<Grant::State> state_;
};

}  // namespace qx::site
