// The match, replace, split, search and test protocols with the built-in exec, whose matches
// they keep as spans, against the path through result objects: same values, same steps,
// under every step ceiling; the cases where a script's exec, lastIndex conversion, a frozen
// or subclassed RegExp takes the general path; and shared compiled patterns.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "builtins/regexp/regexp_tables.h"
#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"
#include "switched_runs.h"

namespace fenk_js_engine::interpreter {
namespace {

using Outcome = SwitchedOutcome;

void set_spans(Interpreter& in, bool on) { regexp_tables_of(in).spans_for_protocols = on; }

// Runs `source` with the protocols' spans on or off, under a step ceiling.
Outcome run(const std::string& source, bool spans, uint64_t max_steps = 100'000'000) {
  return run_switched(source, set_spans, spans, max_steps);
}

void check(const std::vector<SwitchedCase>& cases) { check_switched(cases, set_spans); }

TEST(RegExpProtocols, SpansGiveTheValuesAndStepsOfResultObjects) {
  check({
      // replace: templates, functions, unset captures, named groups, empty matches.
      {"'2024-01-05 x'.replace(/(\\d+)-(\\d+)-(\\d+)/, '$3.$2.$1|$&|$`|$\\'|$$')",
       "05.01.2024|2024-01-05|| x|$ x"},
      {"'a1b22c333'.replace(/\\d+/g, function (m, i, s) { return '<' + m + i + '>'; })",
       "a<11>b<223>c<3336>"},
      {"'ab-b'.replace(/(a)?b/g, function (m, a, i) { return '[' + a + ',' + i + ']'; })",
       "[a,0]-[undefined,3]"},
      {"'k=v;x=y'.replace(/(?<key>\\w)=(?<val>\\w)/g, '$<val>=$<key>')", "v=k;y=x"},
      {"'k=v'.replace(/(?<key>\\w)=(?<val>\\w)/, function () {"
       " var g = arguments[arguments.length - 1]; return Object.keys(g) + ':' + g.val; })",
       "key,val:v"},
      {"'abc'.replace(/x*/g, '-')", "-a-b-c-"},
      {"'caf\\u00e9 na\\u00efve'.replace(/(\\w)(\\W)/g, '$2$1')", "ca\u00e9f n\u00efave"},
      {"'\\u00e9a\\u00e9a'.replace(/a/g, function (m, i) { return i; })", "\u00e91\u00e93"},
      // A replacer that matches other non-ASCII text between the pieces of this one.
      {"'\u00e91\u00e922\u00e8'.replace(/\\d+/g, function (m) { return '\u00fc'.replace(/\u00fc/, "
       "'x')"
       " + /(\u00eb)/.exec('a\u00eb')[1] + m; })",
       "\u00e9x\u00eb1\u00e9x\u00eb22\u00e8"},
      {"var r = /a/y; r.lastIndex = 1; ['baa'.replace(r, 'X'), r.lastIndex].join()", "bXa,2"},
      {"var r = /a/gy; ['aaba'.replace(r, 'X'), r.lastIndex].join()", "XXba,0"},
      {"var r = /a/; r.lastIndex = 5; ['aa'.replace(r, 'X'), r.lastIndex].join()", "Xa,5"},
      {"var r = /\\u{1F600}|./gu; 'a\\u{1F600}b'.replace(r, '[$&]')", "[a][\U0001F600][b]"},
      // match.
      {"'a1b22c333'.match(/\\d+/g).join()", "1,22,333"},
      {"String('ab'.match(/x*/g).length)", "3"},
      {"String('abc'.match(/z/g))", "null"},
      {"var m = 'xaby'.match(/a(b)(c)?/); [m.index, m.input, m[1], m[2], m.length].join()",
       "1,xaby,b,,3"},
      {"'\\u00e9t\\u00e9 \\u00e9cole'.match(/\\u00e9\\w*/g).join()", "\u00e9t,\u00e9,\u00e9cole"},
      // split.
      {"'a, b;c | d'.split(/\\s*[,;|]\\s*/).join('/')", "a/b/c/d"},
      {"'a1b2c'.split(/(\\d)/).join('/')", "a/1/b/2/c"},
      {"'a1b2c'.split(/(\\d)(x)?/).join('/')", "a/1//b/2//c"},
      {"'a1b2c3d'.split(/(\\d)/, 4).join('/')", "a/1/b/2"},
      {"String(''.split(/x/).length) + ''.split(/(?:)/).length", "10"},
      {"'abc'.split(/(?:)/).join()", "a,b,c"},
      {"'\\u00e9a\\u00e9'.split(/a/).join('+')", "\u00e9+\u00e9"},
      // search and test.
      {"[' xay'.search(/a/), 'xy'.search(/a/)].join()", "2,-1"},
      {"var r = /a/g; r.lastIndex = 3; ['bba'.search(r), r.lastIndex].join()", "2,3"},
      {"var r = /a/g; [r.test('aa'), r.lastIndex, r.test('aa'), r.test('aa'), r.lastIndex].join()",
       "true,1,true,false,0"},
      {"var r = /a/y; r.lastIndex = 1; [r.test('ab'), r.lastIndex].join()", "false,0"},
  });
}

TEST(RegExpProtocols, ScriptsOnThePathTakeTheGeneralPath) {
  // A script's exec (own, inherited, returning its own objects), a lastIndex whose
  // conversion runs script, a frozen RegExp, a subclass, and exec replaced by a
  // non-callable: each reaches the general path, with and without spans.
  check({
      {"var r = /b/g; var n = 0; r.exec = function (s) { n++; return n > 2 ? null :"
       " { length: 2, 0: 'b', 1: 'q', index: n, groups: undefined }; };"
       "'abc'.replace(r, '[$1]') + n",
       "a[q][q]3"},
      {"var r = /b/; r.exec = function () { return { length: 1, 0: 'zz', index: 1 }; };"
       "'abcd'.replace(r, '_')",
       "a_d"},
      {"var e = RegExp.prototype.exec; var n = 0;"
       "RegExp.prototype.exec = function (s) { n++; return e.call(this, s); };"
       "var out = ['a1b2'.replace(/\\d/g, '#'), 'a1b2'.match(/\\d/g).join(), 'a1b2'.split(/\\d/),"
       " /b/.test('ab'), 'ab'.search(/b/)].join('|'); RegExp.prototype.exec = e; out + '|' + n",
       "a#b#|1,2|a,b,|true|1|12"},
      {"var r = /a/; r.exec = function () { return 5; };"
       "try { r.test('a'); } catch (e) { e.constructor.name + ': ' + e.message }",
       "TypeError: RegExp exec method must return an object or null"},
      {"var r = /a/g; var seen = [];"
       "r.lastIndex = { valueOf: function () { seen.push('v'); r.compile('b', 'g'); return 0; } };"
       "r.lastIndex = { valueOf: function () { seen.push('v'); return 0; } };"
       "[r.test('ab'), r.lastIndex, seen.length].join()",
       "true,1,1"},
      {"var r = /a/y; r.lastIndex = { valueOf: function () { r.compile('b', 'y'); return 1; } };"
       "[r.test('ab'), r.lastIndex, r.source].join()",
       "true,2,b"},
      {"var r = Object.freeze(/a/g); try { 'aa'.replace(r, 'b'); } catch (e) { e.message }",
       "Cannot assign to read-only property 'lastIndex'"},
      {"var r = Object.freeze(/a/); 'aa'.replace(r, 'b')", "ba"},
      // The claimed match is longer than the real one: the text it covers is dropped.
      {"class R extends RegExp { exec(s) { var m = super.exec(s); if (m) m[0] = m[0] + '!';"
       " return m; } } 'a-a'.replace(new R('a', 'g'), '<$&>') + new R('(a)').test('xa')",
       "<a!><a!>true"},
      {"class S extends RegExp {} 'a1b2'.split(new S('\\\\d')).join()", "a,b,"},
      {"var e = RegExp.prototype.exec; RegExp.prototype.exec = undefined;"
       "var out = 'a1b2'.replace(/\\d/g, '#'); RegExp.prototype.exec = e; out",
       "a#b#"},
      {"var p = new Proxy(/a/g, {}); try { RegExp.prototype.test.call(p, 'a') } catch (e)"
       " { e.message }",
       "RegExp.prototype.exec called on a non-RegExp object"},
  });
}

TEST(RegExpProtocols, SpansStopAtTheSameStep) {
  // Under every step ceiling up to the whole run, both paths end with the same outcome after
  // the same number of steps: the reads the spans skip are charged where they would be.
  const char* source =
      "var s = 'k=v1;x=y22;q=z'; var a = s.replace(/(\\w)=(\\w)(\\d)?/g, '$3$2$1');"
      "var b = s.replace(/(?<k>\\w)=/g, function (m, k, i, t, g) { return g.k + i; });"
      "var c = s.split(/(;)(x)?/, 5); var d = s.match(/\\d/g); var e = s.search(/y/);"
      "[a, b, c, d, e, /z/.test(s)].join('|')";
  Outcome whole = run(source, true);
  ASSERT_EQ(whole.text, "1vk;2yx2;zq|k0v1;x5y22;q11z|k=v1,;,x,=y22,;|1,2,2|7|true");
  ASSERT_EQ(run(source, false).steps, whole.steps);
  for (uint64_t limit = 1; limit <= whole.steps; ++limit) {
    Outcome general = run(source, false, limit);
    Outcome spans = run(source, true, limit);
    EXPECT_EQ(spans.text, general.text) << limit;
    EXPECT_EQ(spans.steps, general.steps) << limit;
  }
}

TEST(RegExpProtocols, PatternsOfTheSameTextShareTheirProgram) {
  // Each evaluation of a literal is a new object with its own lastIndex, whatever program
  // it shares; compile gives one object another program without touching the others.
  check({
      {"var rs = []; for (var i = 0; i < 3; i++) rs.push(/a/g);"
       "rs[0].lastIndex = 1; [rs[0] !== rs[1], rs[0].test('aa'), rs[0].lastIndex,"
       " rs[1].lastIndex, rs[2].test('ba'), rs[2].lastIndex].join()",
       "true,true,2,0,true,2"},
      {"var a = /x(y)/i; var b = new RegExp('x(y)', 'i'); var c = new RegExp('x(y)', 'g');"
       "b.compile('q'); [a.test('XY'), b.test('XY'), b.test('q'), b.flags, c.flags, a.source,"
       " b.source].join()",
       "true,false,true,,g,x(y),q"},
      {"var n = 0; for (var i = 0; i < 4; i++) if (new RegExp('\\\\d{' + (i % 2 + 1) + '}', '')"
       ".test('a1')) n++; n",
       "2"},
      {"[new RegExp('a', 'gi').flags, new RegExp('a', 'ig').flags, /a/gi.test('A')].join()",
       "gi,gi,true"},
      {"try { new RegExp('(', 'g'); } catch (e) { try { new RegExp('(', 'g'); } catch (f)"
       " { e.message === f.message && e.constructor === SyntaxError } }",
       "true"},
  });
}

void set_narrow(Interpreter& in, bool on) { regexp_tables_of(in).narrow_subjects = on; }

TEST(RegExpProtocols, LatinSubjectsMatchAsTheirFourByteForm) {
  // Subjects whose code points are all below U+0100 are matched one byte per code point;
  // every construct must see the same code points, positions and steps as in the four-byte
  // form: classes and ranges across U+0080..U+00FF, case folding (including letters whose
  // other case lies above U+00FF), word boundaries under u and i, back-references,
  // lookbehind, and subjects that turn wide after a Latin start.
  check_switched(
      {
          {R"('caf\u00e9 na\u00efve R\u00c9SUM\u00c9'.match(/[\u00e0-\u00ff]+/g).join())",
           "\u00e9,\u00ef"},
          {R"('caf\u00e9 na\u00efve R\u00c9SUM\u00c9'.replace(/\u00e9/gi, '[$&]'))",
           "caf[\u00e9] na\u00efve R[\u00c9]SUM[\u00c9]"},
          {R"([/\u00ff/i.test('\u0178'), /\u0178/i.test('x\u00ff'), /\u00b5/i.test('\u039c'),
              /\u00b5/iu.test('\u03bc'), /\u00df/i.test('SS'), /k/iu.test('\u212a'),
              /[\u00e0-\u00e5]/i.test('\u00c3')].join())",
           "true,true,true,true,false,true,true"},
          {R"(['a\u00e9b'.split(/\b/).length, 'a\u00e9b'.split(/\b/u).length,
              '\u017fa'.split(/\b/iu).length, 'x \u00e9t\u00e9'.search(/\b\w/),
              '\u00e9t\u00e9'.search(/\B\w/)].join())",
           "3,3,1,0,-1"},
          {R"(var m = /(\u00e9+)x\1/i.exec('a\u00e9\u00e9x\u00c9\u00c9b'); [m.index, m[1]].join())",
           "1,\u00e9\u00e9"},
          {R"('\u00e0b\u00e0c'.replace(/(?<=\u00e0)[a-z]/g, function (c, i) { return i; }))",
           "\u00e01\u00e03"},
          {R"('\u00a0x\u00a0\u00ff'.replace(/\s/g, '_') + /^[^\x00-\x7f]+$/.test('\u00e9\u00ff') +
              /^\W+$/.test('\u00e9\u00ff') + /[^\u00e9]/.exec('\u00e9\u00ea')[0])",
           "_x_\u00fftruetrue\u00ea"},
          {R"(var s = '\u00e9t\u00e9 ' + '\u4e2d\u00e9'; [s.match(/\u00e9/g).length,
              s.search(/\u4e2d/), /(\u00e9)$/.exec(s).index, s.replace(/t/, '$`|$\'')].join())",
           "3,4,5,\u00e9\u00e9|\u00e9 \u4e2d\u00e9\u00e9 \u4e2d\u00e9"},
          {R"('\u00e9\u00e9\u00e9'.replace(/\u00e9*?$/, '<$&>') + '\u00f1o\u00f1o'.split(/o/))",
           "<\u00e9\u00e9\u00e9>\u00f1,\u00f1,"},
      },
      set_narrow);
}

TEST(RegExpProtocols, AMatchOfTheWholeSubjectSharesItsText) {
  // The whole match of an anchored parse, a split without a separator and a global match
  // of everything hold the subject's own buffer; a part of the subject is a copy; appending
  // to the subject afterwards leaves every match alone, on both paths.
  const std::string source =
      "var s = 'line '; s += 'caf\u00e9 and more text';"
      "var t = 'plain ascii subject';"
      "var m = /^(\\w+) (.*)$/.exec(s);"
      "var r = [s, m[0], t, t.split(/;/)[0], t.match(/^.*$/g)[0], /l(ine)/.exec(s)[0],"
      "  s.replace(/q/, 'y'), m[2]];"
      "s += '!'; t += '?';"
      "r.push(m[0] === 'line caf\u00e9 and more text', s, r[3] + r[4], m.input === r[0]);"
      "r";
  for (bool spans : {true, false}) {
    std::vector<const value::StrBuf*> bufs;
    std::string tail;
    run_on_engine_thread([&] {
      auto program = parser::Parser::parse_program(source);
      ASSERT_TRUE(program) << program.error().display();
      Interpreter in;
      set_spans(in, spans);
      auto r = in.run(*program);
      ASSERT_TRUE(r) << r.error().display();
      ASSERT_TRUE(r->is_object());
      const auto& els = in.heap.obj(r->as_object()).side()->elements;
      ASSERT_EQ(els.size(), 12u);
      for (size_t i = 0; i < 8; ++i) {
        ASSERT_TRUE(els[i].is_string()) << i;
        bufs.push_back(els[i].str_buf());
      }
      for (size_t i = 8; i < 12; ++i) tail += els[i].to_js_string() + "|";
    });
    ASSERT_EQ(bufs.size(), 8u);
    EXPECT_EQ(bufs[1], bufs[0]) << spans;  // the anchored parse's whole match
    EXPECT_EQ(bufs[3], bufs[2]) << spans;  // split without a separator
    EXPECT_EQ(bufs[4], bufs[2]) << spans;  // global match of everything
    EXPECT_NE(bufs[5], bufs[0]) << spans;  // part of the subject
    EXPECT_EQ(bufs[6], bufs[0]) << spans;  // replace without a match
    EXPECT_NE(bufs[7], bufs[0]) << spans;  // a capture
    EXPECT_EQ(tail,
              "true|line caf\u00e9 and more text!|plain ascii subjectplain ascii subject|true|")
        << spans;
  }
}

}  // namespace
}  // namespace fenk_js_engine::interpreter
