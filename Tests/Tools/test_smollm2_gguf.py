#!/usr/bin/env python3
"""Tests of convert_smollm2_gguf.py and check_smollm2_gguf.py on a tiny
random Llama checkpoint made here: two blocks 64 wide, 4 query and 2
key/value heads of 16, BF16 weights, and a byte-level BPE vocabulary with
SmolLM2's 17 special tokens.

Needs the packages of requirements-llama.txt:
    python -m unittest Tests/Tools/test_smollm2_gguf.py   (or pytest)
"""

import contextlib
import io
import json
import os
import sys
import tempfile
import unittest
from pathlib import Path
from unittest import mock

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import numpy as np  # noqa: E402
import safetensors  # noqa: E402
import tokenizers  # noqa: E402
from tokenizers import decoders, models, pre_tokenizers, trainers  # noqa: E402

import gguf  # noqa: E402

import check_smollm2_gguf as check  # noqa: E402
import convert_smollm2_gguf as convert  # noqa: E402

SPECIAL = ["<|endoftext|>", "<|im_start|>", "<|im_end|>", "<repo_name>", "<reponame>", "<file_sep>", "<filename>",
           "<gh_stars>", "<issue_start>", "<issue_comment>", "<issue_closed>", "<jupyter_start>", "<jupyter_text>",
           "<jupyter_code>", "<jupyter_output>", "<jupyter_script>", "<empty_output>"]
TEMPLATE = "{% for message in messages %}{{'<|im_start|>' + message['role'] + '\\n' + message['content'] + " \
           "'<|im_end|>' + '\\n'}}{% endfor %}{% if add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}{% endif %}"
WIDTH, BLOCKS, HEADS, KV_HEADS, FEED_FORWARD = 64, 2, 4, 2, 96
HEAD_WIDTH = WIDTH // HEADS


def bf16_words(values):
    """BF16 words of float32 values, rounded to nearest even."""
    bits = np.asarray(values, dtype=np.float32).view(np.uint32).astype(np.uint64)
    return ((bits + 0x7FFF + ((bits >> 16) & 1)) >> 16).astype(np.uint16)


def write_safetensors(path, words_by_name):
    specs = {name: safetensors.TensorSpec(dtype="bfloat16", shape=list(words.shape), data_ptr=words.ctypes.data,
                                          data_len=words.nbytes)
             for name, words in words_by_name.items()}
    Path(path).write_bytes(safetensors.serialize(specs, {"format": "pt"}))


class TinyCheckpoint:
    """A model folder as the hub serves it, with random BF16 weights; `words`
    are the raw BF16 words by checkpoint name, to be changed before
    write()."""

    def __init__(self, folder, seed=7):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        tokenizer = tokenizers.Tokenizer(models.BPE())
        tokenizer.pre_tokenizer = pre_tokenizers.ByteLevel(add_prefix_space=False)
        tokenizer.decoder = decoders.ByteLevel()
        trainer = trainers.BpeTrainer(vocab_size=320, special_tokens=SPECIAL,
                                      initial_alphabet=pre_tokenizers.ByteLevel.alphabet(), show_progress=False)
        tokenizer.train_from_iterator(["List three colours: red, green and blue.",
                                       "You are a helpful assistant. The meeting is on Tuesday."] * 4, trainer)
        tokenizer.save(str(self.folder / "tokenizer.json"))
        self.vocab = tokenizer.get_vocab_size()
        random = np.random.default_rng(seed)

        def weights(*shape):
            return bf16_words(random.normal(0.0, 0.3, shape))

        kv_width = KV_HEADS * HEAD_WIDTH
        self.words = {"model.embed_tokens.weight": weights(self.vocab, WIDTH),
                      "model.norm.weight": bf16_words(1.0 + random.normal(0.0, 0.1, WIDTH))}
        for block in range(BLOCKS):
            prefix = f"model.layers.{block}."
            self.words.update({
                prefix + "input_layernorm.weight": bf16_words(1.0 + random.normal(0.0, 0.1, WIDTH)),
                prefix + "post_attention_layernorm.weight": bf16_words(1.0 + random.normal(0.0, 0.1, WIDTH)),
                prefix + "self_attn.q_proj.weight": weights(WIDTH, WIDTH),
                prefix + "self_attn.k_proj.weight": weights(kv_width, WIDTH),
                prefix + "self_attn.v_proj.weight": weights(kv_width, WIDTH),
                prefix + "self_attn.o_proj.weight": weights(WIDTH, WIDTH),
                prefix + "mlp.gate_proj.weight": weights(FEED_FORWARD, WIDTH),
                prefix + "mlp.up_proj.weight": weights(FEED_FORWARD, WIDTH),
                prefix + "mlp.down_proj.weight": weights(WIDTH, FEED_FORWARD),
            })
        self.config = {
            "architectures": ["LlamaForCausalLM"], "model_type": "llama", "hidden_act": "silu",
            "attention_bias": False, "mlp_bias": False, "rope_scaling": None, "rope_interleaved": False,
            "pretraining_tp": 1, "hidden_size": WIDTH, "intermediate_size": FEED_FORWARD,
            "num_hidden_layers": BLOCKS, "num_attention_heads": HEADS, "num_key_value_heads": KV_HEADS,
            "max_position_embeddings": 256, "vocab_size": self.vocab, "rope_theta": 100000, "rms_norm_eps": 1e-5,
            "tie_word_embeddings": True, "bos_token_id": 1, "eos_token_id": 2, "pad_token_id": 2,
        }
        self.tokenizer_config = {"bos_token": "<|im_start|>", "eos_token": "<|im_end|>", "pad_token": "<|im_end|>",
                                 "unk_token": "<|endoftext|>", "chat_template": TEMPLATE}

    def write(self):
        write_safetensors(self.folder / "model.safetensors", self.words)
        (self.folder / "config.json").write_text(json.dumps(self.config))
        (self.folder / "tokenizer_config.json").write_text(json.dumps(self.tokenizer_config))
        return self.folder


def quiet_check(model_dir, path, **options):
    """check.check() with its lines captured: (passed, failed, lines)."""
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        passed, failed, _ = check.check(model_dir, path, **options)
    return passed, failed, out.getvalue().splitlines()


def tensor(reader, name):
    return next(t for t in reader.tensors if t.name == name)


class ConversionTests(unittest.TestCase):
    def setUp(self):
        self.temporary = tempfile.TemporaryDirectory()
        self.folder = Path(self.temporary.name)
        self.model = TinyCheckpoint(self.folder / "model")

    def tearDown(self):
        self.temporary.cleanup()

    def test_query_and_key_rows_move_to_neighbour_pairs(self):
        # Every row of the projections holds its own row number: the file's
        # rows show where each went. Within a head, checkpoint rows i and
        # i + 8 (the pair the checkpoint's rope turns) become rows 2i, 2i+1.
        for block in range(BLOCKS):
            prefix = f"model.layers.{block}.self_attn."
            self.model.words[prefix + "q_proj.weight"] = bf16_words(np.repeat(np.arange(WIDTH), WIDTH).reshape(
                WIDTH, WIDTH))
            self.model.words[prefix + "k_proj.weight"] = bf16_words(100 + np.repeat(
                np.arange(KV_HEADS * HEAD_WIDTH), WIDTH).reshape(-1, WIDTH))
            self.model.words[prefix + "v_proj.weight"] = bf16_words(100 + np.repeat(
                np.arange(KV_HEADS * HEAD_WIDTH), WIDTH).reshape(-1, WIDTH))
        out = self.folder / "tiny.gguf"
        convert.convert(self.model.write(), out, "f16")
        reader = gguf.GGUFReader(out)
        head = [0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15]
        rows = lambda name: [int(v) for v in np.asarray(tensor(reader, name).data, dtype=np.float32)[:, 0]]  # noqa
        self.assertEqual(rows("blk.1.attn_q.weight"), [h * 16 + j for h in range(HEADS) for j in head])
        self.assertEqual(rows("blk.1.attn_k.weight"), [100 + h * 16 + j for h in range(KV_HEADS) for j in head])
        self.assertEqual(rows("blk.1.attn_v.weight"), list(range(100, 100 + KV_HEADS * HEAD_WIDTH)))

    def test_bf16_words_are_widened_to_the_same_values(self):
        # Each word read as F16 would be another number (0x3FC0 is 1.9375
        # as F16), and the last two are beyond F16's range.
        words = np.array([0x3FC0, 0xC010, 0x3F80, 0x0D00, 0x7F00], dtype=np.uint16)
        values = [1.5, -2.25, 1.0, float(np.uint32(0x0D000000).view(np.float32)),
                  float(np.uint32(0x7F000000).view(np.float32))]
        self.model.words["model.norm.weight"] = np.resize(words, WIDTH)
        embedding = self.model.words["model.embed_tokens.weight"]
        embedding[0, :3] = words[:3]
        out = self.folder / "tiny.gguf"
        convert.convert(self.model.write(), out, "f16")
        reader = gguf.GGUFReader(out)
        norm = tensor(reader, "output_norm.weight")
        self.assertEqual(norm.tensor_type, gguf.GGMLQuantizationType.F32)
        self.assertEqual(list(norm.data[:5]), values)
        embedded = tensor(reader, "token_embd.weight")
        self.assertEqual(embedded.tensor_type, gguf.GGMLQuantizationType.F16)
        self.assertEqual(list(np.asarray(embedded.data[0, :3], dtype=np.float32)), values[:3])

    def test_written_files_pass_the_check(self):
        model_dir = self.model.write()
        for kind, weight_type in [("f16", gguf.GGMLQuantizationType.F16), ("q8_0", gguf.GGMLQuantizationType.Q8_0)]:
            with self.subTest(kind):
                out = self.folder / f"tiny-{kind}.gguf"
                convert.convert(model_dir, out, kind)
                reference = self.folder / f"reference-{kind}.json"
                passed, failed, lines = quiet_check(model_dir, out, count=3, reference_out=reference)
                self.assertEqual(failed, 0, "\n".join(lines))
                reader = gguf.GGUFReader(out)
                types = {t.name: t.tensor_type for t in reader.tensors}
                self.assertEqual(len(types), 2 + 9 * BLOCKS)
                self.assertEqual(types["blk.0.ffn_down.weight"], weight_type)
                self.assertEqual(types["blk.0.ffn_norm.weight"], gguf.GGMLQuantizationType.F32)
                kinds = reader.get_field("tokenizer.ggml.token_type").contents()
                self.assertEqual(kinds[:17], [int(gguf.TokenType.CONTROL)] * 17)
                self.assertEqual(set(kinds[17:]), {int(gguf.TokenType.NORMAL)})
                self.assertIs(reader.get_field("tokenizer.ggml.add_bos_token").contents(), False)
                self.assertEqual(reader.get_field("tokenizer.ggml.pre").contents(), "smollm")
                self.assertEqual(reader.get_field("tokenizer.chat_template").contents(), TEMPLATE)
                written = json.loads(reference.read_text())
                self.assertEqual(len(written["greedy_tokens"]), 3)
                self.assertEqual(written["prompt"]["content"], check.DEFAULT_USER)
                self.assertEqual(written["prompt_tokens"][0], 1, "the prompt opens with <|im_start|>")

    def test_the_check_reads_a_tensor_from_its_file_only_when_it_is_used(self):
        # A checkpoint of 1.7B weights cannot be held in float32 beside the
        # file: the check reads the header, then one tensor's bytes a use.
        model_dir = self.model.write()
        path = model_dir / "model.safetensors"
        reads = []
        real = check.read_at
        with mock.patch.object(check, "read_at", lambda file, offset, count: (reads.append(count),
                                                                               real(file, offset, count))[1]):
            checkpoint = check.load_checkpoint(path)
            self.assertEqual(len(reads), 2, "the length of the header and the header")
            norm = checkpoint["model.norm.weight"]
        self.assertEqual(reads[2:], [WIDTH * 2], "the one tensor's BF16 words")
        self.assertEqual(norm.dtype, np.float32)
        self.assertEqual(norm.shape, (WIDTH,))
        self.assertIn("model.embed_tokens.weight", checkpoint)
        with self.assertRaises(KeyError):
            checkpoint["model.missing.weight"]

    def test_the_check_rejects_files_with_known_faults(self):
        model_dir = self.model.write()
        cases = [
            ("query and key rows left in the checkpoint's order", "permute_for_rope", lambda rows, heads: rows,
             "FAIL tensor values"),
            ("BF16 words read as F16", "widen_bf16",
             lambda words: np.asarray(words, dtype=np.uint16).view(np.float16).astype(np.float32),
             "FAIL tensor values"),
        ]
        for name, function, replacement, failure in cases:
            with self.subTest(name):
                out = self.folder / "faulty.gguf"
                with mock.patch.object(convert, function, replacement):
                    convert.convert(model_dir, out, "f16")
                passed, failed, lines = quiet_check(model_dir, out, count=2)
                self.assertGreater(failed, 0)
                self.assertTrue(any(line.startswith(failure) for line in lines), "\n".join(lines))

    def test_a_failed_conversion_leaves_the_old_file(self):
        def drop_a_tensor(model):
            del model.words["model.layers.1.mlp.up_proj.weight"]

        def fail_while_writing(model):
            return mock.patch.object(gguf.GGUFWriter, "write_tensor_data", side_effect=OSError("disk full"))

        cases = [("a tensor missing", drop_a_tensor, convert.ConversionError, "up_proj.weight is missing"),
                 ("the disk failing", fail_while_writing, OSError, "disk full")]
        for name, fault, error, message in cases:
            with self.subTest(name):
                model = TinyCheckpoint(self.folder / name)
                out = self.folder / name / "model.gguf"
                out.write_bytes(b"the previous file")
                patch = fault(model)
                model.write()
                with patch or contextlib.nullcontext():
                    with self.assertRaisesRegex(error, message):
                        convert.convert(model.folder, out, "q8_0")
                self.assertEqual(out.read_bytes(), b"the previous file")
                self.assertEqual(sorted(p.name for p in model.folder.iterdir() if "gguf" in p.name), ["model.gguf"])

    def test_large_matrices_written_band_by_band_give_the_same_file(self):
        model_dir = self.model.write()
        for kind in ["f16", "q8_0"]:
            with self.subTest(kind):
                whole, banded = self.folder / f"whole-{kind}.gguf", self.folder / f"banded-{kind}.gguf"
                convert.convert(model_dir, whole, kind)
                # Bands of one row and of a few rows that leave a shorter last band.
                for values in [1, 5 * WIDTH]:
                    with mock.patch.object(convert, "CHUNK_VALUES", values):
                        convert.convert(model_dir, banded, kind)
                    self.assertEqual(banded.read_bytes(), whole.read_bytes(), values)

    def test_a_checkpoint_whose_header_does_not_fit_its_data_is_refused(self):
        def edited(data, change):
            size = int.from_bytes(data[:8], "little")
            header = json.loads(data[8:8 + size])
            change(header)
            text = json.dumps(header).encode()
            return len(text).to_bytes(8, "little") + text + data[8 + size:]

        def entry(name, **fields):
            return lambda header: header[name].update(fields)

        norm = "model.layers.0.input_layernorm.weight"
        other = "model.layers.1.input_layernorm.weight"
        cases = [
            ("a cut file", lambda data: data[:-10], "its data lies outside the file"),
            ("a header longer than the file", lambda data: (1 << 40).to_bytes(8, "little") + data[8:],
             "does not fit the file"),
            ("no header at all", lambda data: data[:5], "too short for a safetensors file"),
            ("a header that is not JSON", lambda data: (4).to_bytes(8, "little") + b"{{{{" + data[8:],
             "the header is not JSON"),
            ("two tensors on the same bytes",
             lambda data: edited(data, lambda header: header[other].update(
                 data_offsets=header[norm]["data_offsets"])), "their data overlap"),
            ("a shape the bytes do not hold", lambda data: edited(data, entry(norm, shape=[WIDTH + 1])),
             "do not hold a BF16 tensor"),
            ("offsets that are not numbers", lambda data: edited(data, entry(norm, data_offsets=["0", "1"])),
             "no valid shape and data offsets"),
            ("a type not read", lambda data: edited(data, entry(norm, dtype="I64")), "type I64 are not supported"),
        ]
        for name, fault, message in cases:
            with self.subTest(name):
                model = TinyCheckpoint(self.folder / name)
                model.write()
                checkpoint = model.folder / "model.safetensors"
                checkpoint.write_bytes(fault(checkpoint.read_bytes()))
                out = model.folder / "model.gguf"
                out.write_bytes(b"the previous file")
                with self.assertRaisesRegex(convert.ConversionError, message):
                    convert.convert(model.folder, out, "q8_0")
                self.assertEqual(out.read_bytes(), b"the previous file")

    def test_the_command_reports_what_it_wrote_or_why_not(self):
        model_dir = self.model.write()
        elsewhere = self.folder / "elsewhere"
        elsewhere.mkdir()
        (model_dir / "tokenizer.json").rename(elsewhere / "vocabulary.json")
        out = self.folder / "tiny.gguf"
        for name, arguments, status, text in [
            ("a file named apart from the folder", ["--model-dir", str(model_dir),
                                                    "--tokenizer", str(elsewhere / "vocabulary.json")], 0, "wrote"),
            ("a file missing from the folder", ["--model-dir", str(model_dir)], 1,
             "convert_smollm2_gguf: [Errno 2] No such file or directory"),
            ("neither the folder nor the file", ["--safetensors", str(model_dir / "model.safetensors")], 1,
             "convert_smollm2_gguf: no config.json: give --model-dir or --config"),
        ]:
            with self.subTest(name):
                printed, errors = io.StringIO(), io.StringIO()
                with contextlib.redirect_stdout(printed), contextlib.redirect_stderr(errors):
                    result = convert.main(["--type", "q8_0", "--out", str(out)] + arguments)
                self.assertEqual(result, status)
                self.assertIn(text, printed.getvalue() + errors.getvalue())
        # Made under a private temporary name, the file still gets the usual mode.
        mask = os.umask(0)
        os.umask(mask)
        self.assertEqual(os.stat(out).st_mode & 0o777, 0o666 & ~mask)


if __name__ == "__main__":
    unittest.main()
