#!/usr/bin/python3
"""Writes a tiny llama-architecture GGUF model with random weights.

usage: make-tiny-llama.py GGUF_PY_DIR OUTPUT.gguf

It exercises the built-in engine's plumbing (load, chat template, grammar,
sampling, embeddings) in well under a second; its answers mean nothing.

The weights are random, with one steer: every token embedding carries a
constant in dimension 0, which survives the two small layers, so the output
rows read it as a bias. End-of-generation tokens get a large negative bias,
so unconstrained generation always runs to its token limit (a benchmark can
count on it), and '}' and '"' a positive one, so a reply constrained to a
JSON object closes its strings and braces within a few tokens.

Head width is 32 because the chat context keeps keys and values in Q8_0,
whose blocks of 32 must divide it.
"""
import sys

import numpy as np

sys.path.insert(0, sys.argv[1])
import gguf  # noqa: E402

OUT = sys.argv[2]
N_EMBD, N_FF, N_LAYER, N_HEAD, N_HEAD_KV, N_CTX = 64, 128, 2, 2, 1, 512
HEAD = N_EMBD // N_HEAD

CHATML = (
    "{% for message in messages %}"
    "{{'<|im_start|>' + message['role'] + '\\n' + message['content'] + '<|im_end|>' + '\\n'}}"
    "{% endfor %}"
    "{% if add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}{% endif %}"
)

WORDS = ["the", "a", "is", "of", "to", "and", "in", "it", "you", "that", "was", "for", "on", "are",
         "with", "as", "meeting", "screen", "note", "today", "answer", "summary", "title", "true",
         "false", "null"]
PUNCT = ["{", "}", "\"", ":", ",", "[", "]", ".", "-", "0", "1", "2"]

tokens, scores, types = [], [], []


def add(text, score, kind):
    tokens.append(text)
    scores.append(score)
    types.append(kind)


add("<unk>", 0.0, gguf.TokenType.UNKNOWN)
add("<s>", 0.0, gguf.TokenType.CONTROL)
add("</s>", 0.0, gguf.TokenType.CONTROL)
for b in range(256):
    add("<0x%02X>" % b, 0.0, gguf.TokenType.BYTE)
add("\u2581", -1.0, gguf.TokenType.NORMAL)
for i, w in enumerate(WORDS):
    add("\u2581" + w, -2.0 - i * 0.01, gguf.TokenType.NORMAL)
for i, p in enumerate(PUNCT):
    add(p, -3.0 - i * 0.01, gguf.TokenType.NORMAL)
IM_START = len(tokens)
add("<|im_start|>", 0.0, gguf.TokenType.CONTROL)
IM_END = len(tokens)
add("<|im_end|>", 0.0, gguf.TokenType.CONTROL)
N_VOCAB = len(tokens)

rng = np.random.default_rng(20240611)


def rand(*shape, scale=0.02):
    return (rng.standard_normal(shape) * scale).astype(np.float32)


embd = rand(N_VOCAB, N_EMBD)
embd[:, 0] = 1.0
out = rand(N_VOCAB, N_EMBD)
for t in (2, IM_END):
    out[t, 0] = -2.0
for p in ("}", "\""):
    out[tokens.index(p), 0] = 0.5

w = gguf.GGUFWriter(OUT, "llama")
w.add_context_length(N_CTX)
w.add_embedding_length(N_EMBD)
w.add_block_count(N_LAYER)
w.add_feed_forward_length(N_FF)
w.add_head_count(N_HEAD)
w.add_head_count_kv(N_HEAD_KV)
w.add_rope_dimension_count(HEAD)
w.add_layer_norm_rms_eps(1e-5)
w.add_vocab_size(N_VOCAB)
w.add_pooling_type(gguf.PoolingType.MEAN)
w.add_tokenizer_model("llama")
w.add_token_list(tokens)
w.add_token_scores(scores)
w.add_token_types(types)
w.add_unk_token_id(0)
w.add_bos_token_id(1)
w.add_eos_token_id(2)
w.add_eot_token_id(IM_END)
w.add_add_bos_token(True)
w.add_chat_template(CHATML)

w.add_tensor("token_embd.weight", embd)
w.add_tensor("output_norm.weight", np.ones(N_EMBD, dtype=np.float32))
w.add_tensor("output.weight", out)
for i in range(N_LAYER):
    b = "blk.%d." % i
    w.add_tensor(b + "attn_norm.weight", np.ones(N_EMBD, dtype=np.float32))
    w.add_tensor(b + "attn_q.weight", rand(N_EMBD, N_EMBD))
    w.add_tensor(b + "attn_k.weight", rand(N_HEAD_KV * HEAD, N_EMBD))
    w.add_tensor(b + "attn_v.weight", rand(N_HEAD_KV * HEAD, N_EMBD))
    w.add_tensor(b + "attn_output.weight", rand(N_EMBD, N_EMBD))
    w.add_tensor(b + "ffn_norm.weight", np.ones(N_EMBD, dtype=np.float32))
    w.add_tensor(b + "ffn_gate.weight", rand(N_FF, N_EMBD))
    w.add_tensor(b + "ffn_up.weight", rand(N_FF, N_EMBD))
    w.add_tensor(b + "ffn_down.weight", rand(N_EMBD, N_FF))

w.write_header_to_file()
w.write_kv_data_to_file()
w.write_tensors_to_file()
w.close()
