#include "engine/target_claims.h"

#include <sys/stat.h>

namespace qs {
namespace {

// Numbered names tried before a job is given up on.
constexpr int kMaxNumber = 9999;

bool AnythingAt(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;  // a dangling link counts too
}

}  // namespace

std::string NumberedTargetName(std::string_view target, int number) {
  const std::size_t slash = target.rfind('/');
  const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = target.rfind('.');
  if (dot == std::string_view::npos || dot <= name_start) dot = target.size();
  std::string numbered(target.substr(0, dot));
  numbered += "(" + std::to_string(number) + ")";
  numbered += target.substr(dot);
  return numbered;
}

TargetClaims::TargetClaims(const std::vector<std::string>& sources) {
  for (const std::string& source : sources) Reserve(source);
}

void TargetClaims::Reserve(const std::string& path) {
  normal_paths_.insert(NormalPath(path));
  if (auto identity = IdentityOf(path)) files_.insert(*identity);
}

bool TargetClaims::Reserved(const std::string& path) const {
  if (normal_paths_.count(NormalPath(path))) return true;
  const auto identity = IdentityOf(path);
  return identity && files_.count(*identity);
}

std::string TargetClaims::Claim(const std::string& target,
                                const std::function<bool(const std::string&)>& earlier_output) {
  std::string chosen;
  if (!Reserved(target)) {
    chosen = target;
  } else {
    // Numbered names are tried in their plain spelling, so that what is
    // found there is what a write would meet.
    const std::string normal = NormalPath(target);
    for (int number = 2; number <= kMaxNumber && chosen.empty(); ++number) {
      std::string candidate = NumberedTargetName(normal, number);
      if (Reserved(candidate)) continue;
      if (!AnythingAt(candidate) || (earlier_output && earlier_output(candidate))) {
        chosen = std::move(candidate);
      }
    }
  }
  if (!chosen.empty()) Reserve(chosen);
  return chosen;
}

}  // namespace qs
