        <li id=foldheader>мЬу╬ипн╢иЗЁи</li>
