#include "avs/graph.h"

#include <map>
#include <stdexcept>

namespace qs::avs {

int Graph::AddInput(std::vector<std::string> args) {
  inputs_.push_back(std::move(args));
  return static_cast<int>(inputs_.size()) - 1;
}

int Graph::AddStream(int input, const std::string& stream, bool audio) {
  Node n;
  n.audio = audio;
  n.input = input;
  n.stream = stream;
  nodes_.push_back(std::move(n));
  return static_cast<int>(nodes_.size()) - 1;
}

int Graph::AddFilter(bool audio, std::string chain, std::vector<int> inputs) {
  for (int in : inputs) {
    if (in < 0 || in >= static_cast<int>(nodes_.size())) throw std::logic_error("bad graph node");
  }
  Node n;
  n.audio = audio;
  n.chain = std::move(chain);
  n.inputs = std::move(inputs);
  nodes_.push_back(std::move(n));
  return static_cast<int>(nodes_.size()) - 1;
}

Graph::Emitted Graph::Emit(const std::vector<std::pair<int, std::string>>& outputs) const {
  const int count = static_cast<int>(nodes_.size());
  std::vector<int> consumers(count, 0);
  std::vector<bool> reached(count, false);
  std::vector<int> stack;
  for (const auto& [node, label] : outputs) {
    ++consumers.at(node);
    stack.push_back(node);
  }
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    if (reached[n]) continue;
    reached[n] = true;
    for (int in : nodes_[n].inputs) {
      ++consumers[in];
      stack.push_back(in);
    }
  }

  // Inputs are renumbered in their order of registration, skipping unused ones.
  std::map<int, int> input_number;
  Emitted out;
  for (int n = 0; n < count; ++n) {
    if (reached[n] && nodes_[n].input >= 0) input_number.emplace(nodes_[n].input, 0);
  }
  int next_input = 0;
  for (auto& [input, number] : input_number) {
    number = next_input++;
    const auto& args = inputs_[input];
    out.input_args.insert(out.input_args.end(), args.begin(), args.end());
  }

  std::map<int, std::string> output_label;
  for (const auto& [node, label] : outputs) output_label[node] = label;

  // A filter node with one consumer that itself has one input is written in
  // front of that consumer's chain ("a,b") instead of through a label.
  auto absorbed = [&](int n) {
    return nodes_[n].input < 0 && consumers[n] == 1 && !output_label.count(n);
  };
  std::vector<int> absorbed_by(count, -1);
  for (int n = 0; n < count; ++n) {
    if (reached[n] && nodes_[n].input < 0 && nodes_[n].inputs.size() == 1 &&
        absorbed(nodes_[n].inputs[0])) {
      absorbed_by[nodes_[n].inputs[0]] = n;
    }
  }

  std::vector<int> labels_taken(count, 0);
  auto pad_of = [&](int n) -> std::string {
    const Node& node = nodes_[n];
    if (output_label.count(n) && consumers[n] == 1) return "[" + output_label[n] + "]";
    if (node.input >= 0 && consumers[n] == 1) {
      return "[" + std::to_string(input_number[node.input]) + ":" + node.stream + "]";
    }
    return "[n" + std::to_string(n) + "_" + std::to_string(labels_taken[n]++) + "]";
  };

  std::string graph;
  auto append = [&](const std::string& part) {
    if (!graph.empty()) graph += ";";
    graph += part;
  };
  // Writes the chain that ends in node n (with its absorbed predecessors).
  auto chain_text = [&](int n) {
    std::vector<int> chain = {n};
    while (chain.back() >= 0 && nodes_[chain.back()].inputs.size() == 1 &&
           absorbed_by[nodes_[chain.back()].inputs[0]] == chain.back()) {
      chain.push_back(nodes_[chain.back()].inputs[0]);
    }
    std::string text;
    const Node& first = nodes_[chain.back()];
    for (int in : first.inputs) text += pad_of(in);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (it != chain.rbegin()) text += ",";
      text += nodes_[*it].chain;
    }
    return text;
  };

  for (int n = 0; n < count; ++n) {
    if (!reached[n] || absorbed_by[n] >= 0) continue;
    const Node& node = nodes_[n];
    bool is_output = output_label.count(n) > 0;
    int uses = consumers[n];
    if (node.input >= 0) {
      std::string source = "[" + std::to_string(input_number[node.input]) + ":" + node.stream + "]";
      if (uses == 1) {
        // referenced directly as [i:stream]; an output needs a filter to carry its label
        if (is_output) append(source + (node.audio ? "anull[" : "null[") + output_label[n] + "]");
        continue;
      }
      std::string text = "[" + std::to_string(input_number[node.input]) + ":" + node.stream + "]";
      text += node.audio ? "asplit=" : "split=";
      text += std::to_string(uses);
      std::string outs;
      for (int k = 0; k < uses; ++k)
        outs += "[n" + std::to_string(n) + "_" + std::to_string(k) + "]";
      if (is_output) {
        // the output takes the last label under its own name
        outs = outs.substr(0, outs.rfind('[')) + "[" + output_label[n] + "]";
      }
      append(text + outs);
      continue;
    }
    std::string text = chain_text(n);
    if (uses == 1) {
      text += is_output ? "[" + output_label[n] + "]" : "[n" + std::to_string(n) + "_0]";
    } else {
      text += node.audio ? ",asplit=" : ",split=";
      text += std::to_string(uses);
      for (int k = 0; k < uses; ++k) {
        if (is_output && k == uses - 1) {
          text += "[" + output_label[n] + "]";
        } else {
          text += "[n" + std::to_string(n) + "_" + std::to_string(k) + "]";
        }
      }
    }
    append(text);
  }
  out.graph = graph;
  return out;
}

}  // namespace qs::avs
