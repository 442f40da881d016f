// The browser client in the browser's language: Chinese for a zh browser, English for
// any other, with <html lang> to match.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { pickLanguage, setLanguage, t, tipText } from '../../web/js/i18n.js';
import { freePort, launchBrowser, openSocket, startProgram, stopProgram } from './support.js';

const waitMs = 10000;
const text = (content) => JSON.stringify({ type: null, data: null, msgType: 'text', content });
const tip = (content) => JSON.stringify({ type: null, data: null, msgType: 'tip', content });

test('the first preferred language decides', () => {
  const cases = [
    [['zh-CN', 'en'], 'zh'],
    [['zh'], 'zh'],
    [['zh-TW'], 'zh'],
    [['zh_CN'], 'zh'],
    [['en-US', 'zh-CN'], 'en'],
    [['de-DE'], 'en'],
    [['zhx'], 'en'],
    [[], 'en'],
    [undefined, 'en'],
  ];
  for (const [languages, expected] of cases) assert.equal(pickLanguage(languages), expected, String(languages));
});

test('every text has both languages, with the same placeholders', () => {
  for (const language of ['zh', 'en']) {
    setLanguage(language);
    assert.equal(t('joined', { address: 'http://h:7000' }), language === 'zh' ? '已加入http://h:7000' : 'Joined http://h:7000');
    assert.equal(tipText('以上是历史消息'), language === 'zh' ? '以上是历史消息' : 'Earlier messages are above');
    assert.equal(tipText('以上是历史消息 '), '以上是历史消息 '); // only exactly the relay's words
  }
});

const languages = [
  {
    locale: 'zh-CN',
    lang: 'zh-CN',
    title: '托凡',
    status: '已连接',
    send: '发送',
    placeholder: '输入消息，Enter 发送，Shift+Enter 换行',
    joined: (origin) => `已加入${origin}`,
    historyTip: '以上是历史消息',
    copy: '复制',
  },
  {
    locale: 'en-US',
    lang: 'en',
    title: 'Tolvane',
    status: 'Connected',
    send: 'Send',
    placeholder: 'Type a message',
    joined: (origin) => `Joined ${origin}`,
    historyTip: 'Earlier messages are above',
    copy: 'Copy',
  },
];

describe('the page speaks the browser language', () => {
  let chatPort;
  let relay;
  let peer;

  before(async () => {
    chatPort = await freePort();
    relay = await startProgram(['relay', '--chat-port', String(chatPort)], chatPort);
    peer = await openSocket(`ws://127.0.0.1:${chatPort}/chat`);
    peer.send(text('history to replay'));
  });

  after(async () => {
    peer?.close();
    await stopProgram(relay?.child);
  });

  for (const expected of languages) {
    test(expected.locale, async () => {
      const browser = await launchBrowser({ locale: expected.locale });
      try {
        const page = await browser.context.newPage();
        const origin = `http://127.0.0.1:${chatPort}`;
        await page.goto(`${origin}/`);
        await page.locator('#status[data-state="open"]').waitFor({ timeout: waitMs });
        assert.equal(await page.locator('html').getAttribute('lang'), expected.lang);
        assert.equal(await page.title(), expected.title);
        assert.equal(await page.locator('.bar .title').textContent(), expected.title);
        assert.equal(await page.locator('#status-text').textContent(), expected.status);
        assert.equal(await page.locator('#send').textContent(), expected.send);
        assert.equal(await page.locator('#input').getAttribute('placeholder'), expected.placeholder);
        await page.locator('.row.tip', { hasText: expected.joined(origin) }).waitFor({ timeout: waitMs });
        await page.locator('.row.tip', { hasText: new RegExp(`^${expected.historyTip}$`) }).waitFor({ timeout: waitMs });
        // A tip a peer sends in other words is shown as it came.
        const other = `以上是历史消息 (${expected.locale})`;
        peer.send(tip(other));
        await page.locator('.row.tip', { hasText: other }).waitFor({ timeout: waitMs });
        const bubble = page.locator('.bubble.text', { hasText: 'history to replay' });
        assert.equal(await bubble.locator('.copy').textContent(), expected.copy);
      } finally {
        await browser.close();
      }
    });
  }
});
